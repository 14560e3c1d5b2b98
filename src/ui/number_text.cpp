// SPDX-License-Identifier: Apache-2.0
#include "ui/number_text.h"

#include "ui/theme.h"

namespace veltroa::ui {

// A plain-text label in the numeric font, whose setDelta recolours it at any time by the sign of a
// change.
NumberText::NumberText(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setFont(numFont(13));
    setText(text);
}

NumberText::NumberText(const QString &text, std::optional<double> delta, QWidget *parent)
    : NumberText(text, parent)
{
    setDelta(delta);
}

void NumberText::setDelta(std::optional<double> delta)
{
    // Starts from the current palette, so only WindowText changes and the other roles are kept.
    QPalette colored = palette();
    colored.setColor(QPalette::WindowText, ThemePalette::color(deltaRole(delta)));
    setPalette(colored);
}

} // namespace veltroa::ui
