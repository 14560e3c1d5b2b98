// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace veltroa::state {
struct AppSettings;
}

namespace veltroa::views {

// Draws the application in the theme and gain/loss colours the settings choose, at once.
void applyThemeSettings(const state::AppSettings &settings);

} // namespace veltroa::views
