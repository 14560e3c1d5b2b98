// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "ui/theme.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace veltroa::test {

// Applies the application's theme before a binary's tests, as the application does at start.
// Register it with testing::AddGlobalTestEnvironment(new test::ThemeEnvironment).
class ThemeEnvironment final : public testing::Environment
{
public:
    void SetUp() override { ui::applyTheme(*qobject_cast<QApplication *>(QCoreApplication::instance())); }
};

inline QColor role(ui::PaletteRole r)
{
    return ui::ThemePalette::color(r);
}

} // namespace veltroa::test
