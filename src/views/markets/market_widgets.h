// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/records.h"
#include "ui/theme.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QWidget>

#include <utility>

class QGridLayout;
class QLabel;
class QPainter;

namespace veltroa::ui {
class NumberText;
}

namespace veltroa::views {

// The latest quote of each instrument, keyed by its symbol exactly as received.
using QuoteLookup = QHash<QString, service::Quote>;

// Blocks side by side in equal columns 8 px apart, or stacked in one column; a block may span
// several columns.
class PanelRow final : public QWidget
{
    Q_OBJECT
public:
    // wideColumns: the columns of the wide layout; the narrow one stacks the blocks.
    explicit PanelRow(int wideColumns, QWidget *parent = nullptr);

    void addBlock(QWidget *block, int span = 1);
    void setWide(bool wide);
    int columns() const { return m_columns; }

private:
    void arrange();

    QGridLayout *m_grid;
    QList<std::pair<QWidget *, int>> m_blocks;
    int m_wideColumns;
    int m_columns = 1;
};

// The colour of a change where the instrument or its member may be missing: a missing member
// leaves the text in the surrounding --fg; a member present as null is --flat.
QColor deltaColor(const service::Field<double> *delta);
// A change shown as a NumberText coloured by deltaColor.
void setDeltaText(ui::NumberText *text, const QString &content, const service::Field<double> *delta);

// What a label would show, painted: the text in the painter's font in rect, cut with "…" when it
// does not fit (a label sized to its text never cuts it).
void drawFittedText(QPainter &painter, const QRect &rect, Qt::Alignment alignment, const QString &text);
// The size a plain one-line label takes for a text.
QSize labelTextSize(const QFont &font, const QString &text);

// Line height of body text at a pixel size (1.5 times the size).
int lineHeight(int pixelSize);

} // namespace veltroa::views
