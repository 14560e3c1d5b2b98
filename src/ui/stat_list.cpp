// SPDX-License-Identifier: Apache-2.0
#include "ui/stat_list.h"

#include "ui/elided_label.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace veltroa::ui {

namespace {

// Lays out label and value pairs either as full-width rows or as cells of a grid. The constructor
// creates just one of the two layouts, and m_list being null is what later sends an item to the
// grid. A text value is wrapped in a label and then takes the same path as a caller's widget. The
// running item count decides which row goes without a dividing line and which grid cell is filled
// next.
constexpr int kValuePx = 13;
constexpr int kRowPadding = 6;

// One row of the one-column list; every row but the first draws the dividing line above itself.
class ListRow final : public QWidget
{
public:
    // The row becomes the parent of value through its layout. The value's font must be set
    // beforehand, because its metrics are read once, here.
    ListRow(const QString &label, QWidget *value, bool first)
        : m_first(first)
    {
        setObjectName(QStringLiteral("statRow"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto *name = new ElidedLabel(label);
        name->setObjectName(QStringLiteral("statLabel"));
        setTextStyle(name, bodyFont(12), ThemePalette::color(PaletteRole::Fg2));
        // Bottom-aligned, the two texts share a baseline once the smaller one is lifted by the
        // difference of the descents.
        const int lift = std::max(0, value->fontMetrics().descent() - name->fontMetrics().descent());
        name->setContentsMargins(0, 0, 0, lift);
        auto *layout = new QHBoxLayout(this);
        // Later rows get one more pixel at the top for the line that paintEvent() draws there: 7
        // px above and 6 below, against 6 and 6 in the first row.
        layout->setContentsMargins(0, kRowPadding + (first ? 0 : 1), 0, kRowPadding);
        layout->setSpacing(12);
        layout->addWidget(name, 1, Qt::AlignLeft | Qt::AlignBottom);
        layout->addWidget(value, 0, Qt::AlignRight | Qt::AlignBottom);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_first)
            return;
        QPainter painter(this);
        painter.fillRect(0, 0, width(), 1, ThemePalette::color(PaletteRole::Border));
    }

private:
    bool m_first;
};

} // namespace

StatList::StatList(int columns, QWidget *parent)
    : QWidget(parent)
    , m_columns(columns <= 1 ? 1 : std::min(columns, 4))
{
    setObjectName(QStringLiteral("statList"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (m_columns == 1) {
        m_list = new QVBoxLayout(this);
        m_list->setSpacing(0);
        m_list->setContentsMargins(0, 0, 0, 0);
        return;
    }
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(8);
    for (int column = 0; column < m_columns; ++column)
        m_grid->setColumnStretch(column, 1);
}

ElidedLabel *StatList::addItem(const QString &label, const QString &value, bool numeric)
{
    auto *text = new ElidedLabel(value);
    // Set before the pair is added, since ListRow takes the label's lift from this font.
    text->setFont(numeric ? numFont(kValuePx) : bodyFont(kValuePx));
    if (m_list)
        text->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    addItem(label, text);
    return text;
}

void StatList::addItem(const QString &label, QWidget *value)
{
    // A name the caller has already given is kept.
    if (value->objectName().isEmpty())
        value->setObjectName(QStringLiteral("statValue"));
    if (m_list) {
        m_list->addWidget(new ListRow(label, value, m_count == 0));
    } else {
        auto *item = new QWidget;
        item->setObjectName(QStringLiteral("statItem"));
        auto *layout = new QVBoxLayout(item);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        auto *name = new ElidedLabel(label);
        name->setObjectName(QStringLiteral("statLabel"));
        setLabelStyle(name);
        layout->addWidget(name);
        layout->addWidget(value);
        // Fills from left to right, then down: with 3 columns the fifth item (m_count is 4) goes
        // to row 1, column 1, counted from zero.
        m_grid->addWidget(item, m_count / m_columns, m_count % m_columns);
    }
    ++m_count;
}

} // namespace veltroa::ui
