// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>
#include <memory>

namespace veltroa::views {

// Waits for all answers of requests sent together. Returns `arrived`, which each answer calls
// once after keeping what it brought; apply runs once, right after the count-th call, never
// before and never again. With nothing to wait for (count 0) apply runs at once.
inline std::function<void()> joinAnswers(int count, std::function<void()> apply)
{
    if (count <= 0) {
        apply();
        return [] {};
    }
    auto remaining = std::make_shared<int>(count);
    return [remaining, apply = std::move(apply)] {
        if (--*remaining == 0)
            apply();
    };
}

} // namespace veltroa::views
