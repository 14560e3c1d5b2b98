// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>

namespace veltroa::test {

// Runs the event loop until done() holds or timeoutMs passes; returns done(). Tests only:
// product code never spins a nested loop.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);

// Delivers queued events (answers, deferred deletions) without waiting for anything new.
void drainEvents();

} // namespace veltroa::test
