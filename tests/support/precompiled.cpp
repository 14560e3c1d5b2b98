// SPDX-License-Identifier: Apache-2.0
// Holds the precompiled headers that the tests of one folder share; it has no code of its own.
