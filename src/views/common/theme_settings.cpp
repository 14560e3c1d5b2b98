// SPDX-License-Identifier: Apache-2.0
#include "views/common/theme_settings.h"

#include "state/persisted_state.h"
#include "ui/theme.h"

namespace veltroa::views {

// Translates the stored appearance and gain/loss settings into the ui layer's own enums and hands
// both over in one call, so the two change together.
void applyThemeSettings(const state::AppSettings &settings)
{
    // Also the result for a value outside the cases below, as the switch has no default.
    ui::Appearance appearance = ui::Appearance::System;
    switch (settings.appearanceSetting()) {
    case state::AppearanceSetting::Dark:
        appearance = ui::Appearance::Dark;
        break;
    case state::AppearanceSetting::Light:
        appearance = ui::Appearance::Light;
        break;
    case state::AppearanceSetting::System:
        break;
    }
    const ui::GainLossColours gainLoss = settings.gainLossSetting() == state::GainLossSetting::BlueOrange
        ? ui::GainLossColours::BlueOrange
        : ui::GainLossColours::GreenRed;
    ui::setThemeChoice(appearance, gainLoss);
}

} // namespace veltroa::views
