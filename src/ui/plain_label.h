// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "ui/theme.h"

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace veltroa::ui {

class ElidedLabel;

// The one way to make a label. Its text is always plain, so a name or headline from the service is
// never read as markup; it is read out as shown. Font and colour are given, or else the parent's.
QLabel *plainLabel(const QString &text, QWidget *parent = nullptr);
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);
QLabel *plainLabel(const QString &text, const QFont &font, PaletteRole role, QWidget *parent = nullptr);
// One line of plain text in a font and colour, cut with "…" when the width does not hold it.
ElidedLabel *elidedLabel(const QString &text, const QFont &font, PaletteRole role, QWidget *parent = nullptr);

} // namespace veltroa::ui
