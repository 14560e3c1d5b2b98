// SPDX-License-Identifier: Apache-2.0
#include "ui/plain_label.h"

#include "ui/elided_label.h"

#include <QLabel>

namespace veltroa::ui {

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The format is set before the text, so the text is never examined for markup under QLabel's
    // default automatic detection.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    setTextStyle(label, font, color);
    return label;
}

QLabel *plainLabel(const QString &text, const QFont &font, PaletteRole role, QWidget *parent)
{
    // The role becomes a colour here, so both styled overloads share one path.
    return plainLabel(text, font, ThemePalette::color(role), parent);
}

ElidedLabel *elidedLabel(const QString &text, const QFont &font, PaletteRole role, QWidget *parent)
{
    // Made directly because plainLabel() builds a QLabel, which does not cut its text.
    auto *label = new ElidedLabel(text, parent);
    setTextStyle(label, font, ThemePalette::color(role));
    return label;
}

} // namespace veltroa::ui
