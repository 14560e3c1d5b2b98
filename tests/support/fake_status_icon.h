// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/status_icon.h"

namespace veltroa::test {

// A status area that is there or not, as the test says; it counts how often it was asked.
class FakeStatusIcon final : public host::StatusIcon
{
public:
    bool isAvailable() const override
    {
        ++asked;
        return available;
    }
    bool isShown() const override { return shown; }
    void setShown(bool show) override { shown = show; }

    bool available = true;
    bool shown = false;
    mutable int asked = 0;
};

} // namespace veltroa::test
