// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/colour_scheme.h"

namespace veltroa::test {

// A desktop whose colour scheme the test sets.
class FakeColourScheme final : public host::ColourSchemeSource
{
public:
    using host::ColourSchemeSource::ColourSchemeSource;
    using host::ColourSchemeSource::setScheme;
};

} // namespace veltroa::test
