// SPDX-License-Identifier: Apache-2.0
#include "frame/tab_order.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QWidget>

#include <algorithm>
#include <tuple>

namespace veltroa::frame {

namespace {

// Lists focusable widgets by walking the widget tree depth first, each widget before its children.
// For every widget, collect asks layoutWidgets for the children its layout holds, sorted by
// position, and then adds the remaining ones. Nested layouts are expanded in place, so their
// widgets stay between their neighbours.
void layoutWidgets(QLayout *layout, QList<QWidget *> &out)
{
    // Grids keep their items in the order they were added; reading goes by row, then column.
    QList<std::tuple<int, int, int>> order;
    for (int i = 0; i < layout->count(); ++i) {
        int row = 0;
        int column = i;
        if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
            int rowSpan = 0;
            int columnSpan = 0;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        } else if (auto *form = qobject_cast<QFormLayout *>(layout)) {
            QFormLayout::ItemRole role{};
            form->getItemPosition(i, &row, &role);
            // A label's role is numerically lower than a field's, so the label sorts first within
            // its row.
            column = int(role);
        }
        order.append({row, column, i});
    }
    std::stable_sort(order.begin(), order.end());
    if (auto *box = qobject_cast<QBoxLayout *>(layout)) {
        // In these directions the first item sits at the far right or bottom; items 0, 1, 2 are
        // therefore read as 2, 1, 0.
        if (box->direction() == QBoxLayout::RightToLeft || box->direction() == QBoxLayout::BottomToTop)
            std::reverse(order.begin(), order.end());
    }
    for (const auto &[row, column, index] : order) {
        QLayoutItem *item = layout->itemAt(index);
        if (QWidget *widget = item->widget())
            out.append(widget);
        else if (QLayout *inner = item->layout())
            layoutWidgets(inner, out);
    }
}

void collect(QWidget *widget, QList<QWidget *> &stops)
{
    // Compares the whole mask, so a widget that takes focus by click alone does not count.
    if ((widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy() && widget->isEnabled())
        stops.append(widget);
    QList<QWidget *> children;
    if (QLayout *layout = widget->layout())
        layoutWidgets(layout, children);
    for (QObject *object : widget->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (child && !children.contains(child))
            children.append(child);
    }
    for (QWidget *child : std::as_const(children)) {
        // Skipping a hidden child drops everything beneath it too. isHidden() rather than
        // !isVisible(), since children of a window not yet shown are not visible but still belong
        // in the order.
        if (child->parentWidget() == widget && !child->isWindow() && !child->isHidden())
            collect(child, stops);
    }
}

} // namespace

QList<QWidget *> tabStops(QWidget *root)
{
    QList<QWidget *> stops;
    if (root)
        collect(root, stops);
    return stops;
}

} // namespace veltroa::frame
