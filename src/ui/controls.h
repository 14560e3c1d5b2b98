// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "ui/painted_button.h"
#include "ui/theme.h"

#include <QColor>
#include <QFont>
#include <QMargins>

namespace veltroa::ui {

// How a stock input (QLineEdit, a spin box, QDateEdit, QComboBox) looks. Views describe their
// inputs with this; the application style (AppStyle) draws it.
struct FieldLook
{
    QColor background = ThemePalette::color(PaletteRole::Surface2);
    QColor text = ThemePalette::color(PaletteRole::Fg);
    QColor border = ThemePalette::color(PaletteRole::Border);
    // Invalid: the border keeps its colour while hovered.
    QColor hoverBorder;
    // Invalid: the border keeps its colour while focused. No other focus ring is drawn.
    QColor focusBorder = ThemePalette::color(PaletteRole::Accent);
    int radius = metrics::radiusSmall;
    QMargins padding{8, 4, 8, 4};
    QFont font = bodyFont(metrics::smallTextPx);
};

// Gives an input its look: font and text colours at once, frame, padding and border colours
// whenever it is drawn.
void setFieldLook(QWidget *field, const FieldLook &look);
// The look an input is drawn with: the one given with setFieldLook, else the inputs' default
// (transparent, --border, --accent while focused, 4 px corners, 4 by 8 px padding). Nothing for a
// widget that is no input of its own, such as the line edit inside a spin box.
const FieldLook *fieldLookOf(const QWidget *widget);

// How a Button looks. Invalid colours mean "nothing drawn" (background, border) or "no change
// while hovered" (the hover colours).
struct ButtonLook
{
    QColor background;
    QColor hoverBackground;
    QColor border;
    QColor hoverBorder;
    QColor text = ThemePalette::color(PaletteRole::Fg);
    QColor hoverText;
    int radius = metrics::radiusSmall;
    QMargins padding{12, 4, 12, 4};
    QFont font = bodyFont(metrics::smallTextPx);
    // A fixed height when above 0; otherwise text height and padding decide.
    int height = 0;
    // Opacity of the whole button while it is disabled (busy forms).
    double disabledOpacity = 0.5;
};

// A button that paints itself from a ButtonLook: no style sheet, no platform frame.
class Button final : public PaintedButton
{
    Q_OBJECT
public:
    explicit Button(const QString &text, const ButtonLook &look = {}, QWidget *parent = nullptr);

    const ButtonLook &look() const { return m_look; }
    void setLook(const ButtonLook &look);

    // What is drawn now, for tests.
    QColor currentBackground() const;
    QColor currentBorder() const;
    QColor currentTextColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ButtonLook m_look;
};

} // namespace veltroa::ui
