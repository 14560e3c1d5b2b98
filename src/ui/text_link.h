// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "ui/painted_button.h"

#include <QColor>

namespace veltroa::ui {

// A text-only button: its text in one colour, another while hovered, optionally underlined while
// hovered. It never takes part in a form's default-button handling. Tab reaches it (a click leaves
// the focus where it was).
class TextLink final : public PaintedButton
{
    Q_OBJECT
public:
    TextLink(const QString &text, const QColor &color, const QColor &hoverColor, bool underlineOnHover,
             QWidget *parent = nullptr);

    // The colour and underline as drawn now.
    QColor currentColor() const { return isHovered() ? m_hoverColor : m_color; }
    bool isUnderlined() const { return isHovered() && m_underlineOnHover; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    QColor m_hoverColor;
    bool m_underlineOnHover;
};

} // namespace veltroa::ui
