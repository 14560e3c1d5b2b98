// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "ui/controls.h"

#include <QColor>
#include <QLabel>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace veltroa::views {

// The pieces of the views drawn in the fixed palette (alerts, settings, share): cards, titles,
// inputs and the light action button.

// A box with 6 px corners, a 1 px border and a filled background; zinc-800 on zinc-950 at 40 %
// unless told otherwise. Its children are laid out by the caller.
class FixedCard final : public QWidget
{
    Q_OBJECT
public:
    explicit FixedCard(QWidget *parent = nullptr);
    FixedCard(QColor border, QColor background, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_border;
    QColor m_background;
};

// The one card of a page such as the settings: at the top-left corner of `view`, the full width up
// to `maxWidth`, 16 px padding, its title with 12 px below it. Returns the layout to fill.
QVBoxLayout *addPageCard(QWidget *view, const QString &objectName, int maxWidth, const QString &title);
// A 1 px line across its parent's width.
QWidget *fixedRule(QColor color, QWidget *parent = nullptr);
// `content` inside a box with this padding. (A label's own contents margins do not hold: a
// QFrame resets them when it is polished while smaller than they are.)
QWidget *padded(QWidget *content, QMargins padding, QWidget *parent = nullptr);
// A card title such as "NEW ALERT": 11 px capitals, wider letter spacing, zinc-500.
QLabel *cardTitle(const QString &text, QWidget *parent = nullptr);
// zinc-900 inputs with a zinc-800 border, 6 px corners and 14 px text.
ui::FieldLook fixedFieldLook(QMargins padding = {8, 4, 8, 4});
// "Add" and "Save": zinc-100, white while hovered, zinc-900 text.
ui::ButtonLook primaryButtonLook();

// A caption or help text whose press puts the focus in its field.
class FieldCaption final : public QLabel
{
    Q_OBJECT
public:
    FieldCaption(const QString &text, QWidget *field, QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QWidget *m_field;
};

// "12.5" → 12.5: white space around is ignored and an empty text is 0. Anything but a whole
// decimal number (sign, point and exponent allowed, whatever the locale), or a number beyond the
// range of a double, gives nothing.
std::optional<double> readDecimal(const QString &text);

} // namespace veltroa::views
