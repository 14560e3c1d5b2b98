// SPDX-License-Identifier: Apache-2.0
#include "gallery.h"

#include "ui/change_text.h"
#include "ui/elided_label.h"
#include "ui/format.h"
#include "ui/number_text.h"
#include "ui/page_header.h"
#include "ui/panel.h"
#include "ui/range_bar.h"
#include "ui/stat_list.h"
#include "ui/table_view.h"
#include "ui/theme.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace veltroa::screenshots {

namespace {

using namespace ui;

// Takes over the layout and, through it, the widgets already added to it: setLayout makes them
// children of the returned widget, so destroying that one pointer frees the whole scene. The
// layout must not belong to another widget yet. The given size includes the 16 px margins.
std::unique_ptr<QWidget> canvas(QSize size, QLayout *layout)
{
    auto widget = std::make_unique<QWidget>();
    widget->setAutoFillBackground(true);
    layout->setContentsMargins(16, 16, 16, 16);
    widget->setLayout(layout);
    widget->resize(size);
    return widget;
}

void panels(Gallery &gallery)
{
    auto *layout = new QVBoxLayout;
    // Widgets here are created without a parent; addWidget and the later canvas call tie them into
    // the tree that owns them.
    layout->setSpacing(16);

    auto *plain = new Panel;
    auto *header = new PanelHeader(QStringLiteral("Latest headlines"));
    auto *more = new QPushButton(QStringLiteral("View all"));
    more->setFont(bodyFont(11));
    header->addAction(more);
    header->addAction(new QLabel(QStringLiteral("1D")));
    plain->addWidget(header);
    auto *body = new QLabel(QStringLiteral("Panel content <b>stays plain</b>"));
    // QLabel guesses the format by default and would render the tags as bold; plain text makes it
    // show them literally.
    body->setTextFormat(Qt::PlainText);
    body->setContentsMargins(12, 12, 12, 12);
    plain->addWidget(body);
    plain->addWidget(new PanelFooter(QStringLiteral("Source: Yahoo Finance")));
    layout->addWidget(plain);

    auto *narrow = new Panel;
    // The canvas is 480 wide, so the fixed 220 is what makes the title below run out of room.
    narrow->setFixedWidth(220);
    narrow->addWidget(new PanelHeader(QStringLiteral("A panel title far too long to fit in its strip")));
    auto *filler = new QWidget;
    filler->setFixedHeight(24);
    narrow->addWidget(filler);
    layout->addWidget(narrow);
    // The stretch soaks up the spare height; without it the panels would share it and grow taller
    // than their contents ask for.
    layout->addStretch();
    // The temporary returned by canvas lives until the end of this statement, so the widget exists
    // throughout save and is deleted right after it.
    gallery.save(QStringLiteral("primitives-panels"), canvas({480, 260}, layout).get());
}

void numbers(Gallery &gallery)
{
    auto *layout = new QGridLayout;
    layout->setHorizontalSpacing(24);
    layout->setVerticalSpacing(8);
    // The pairs cover a rise, a fall, a zero change beside a non-zero percentage, a percentage
    // alone, neither value, and an absolute change alone.
    const std::pair<std::optional<double>, std::optional<double>> changes[] = {
        {1.234, 0.4567},    {-2.5, -1.12}, {0.0, 2.0}, {std::nullopt, -0.5}, {std::nullopt, std::nullopt},
        {3.1, std::nullopt}};
    int row = 0;
    // Each pair is drawn twice on one row, in the default font in column 0 and in the larger one
    // in column 1, so the two sizes can be compared.
    for (const auto &[absolute, percent] : changes) {
        layout->addWidget(new ChangeText(absolute, percent), row, 0);
        auto *big = new ChangeText(absolute, percent);
        big->setFont(numFont(16, Weight::Medium));
        layout->addWidget(big, row, 1);
        ++row;
    }
    layout->addWidget(new NumberText(formatMoney(187.42)), 0, 2);
    // NumberText gets the value beside its text, here positive, then negative, zero and absent in
    // the rows below; row 0 passes no value at all.
    layout->addWidget(new NumberText(formatSignedPercent(1.5), 1.5), 1, 2);
    layout->addWidget(new NumberText(formatSignedPercent(-0.75), -0.75), 2, 2);
    layout->addWidget(new NumberText(formatSignedPercent(0.0), 0.0), 3, 2);
    layout->addWidget(new NumberText(MissingValue, std::nullopt), 4, 2);
    // After the loop row is 6, one past the last filled row, so an empty row takes the spare
    // height. Column 3 is likewise empty and takes the spare width.
    layout->setRowStretch(row, 1);
    layout->setColumnStretch(3, 1);
    gallery.save(QStringLiteral("primitives-numbers"), canvas({520, 230}, layout).get());
}

// Returns a table without a parent; the caller has to add it to a panel or delete it. Each call
// builds a new one, because a widget can sit in only one place.
TableView *quoteTable()
{
    auto *table = new TableView({{QStringLiteral("Symbol")},
                                 {QStringLiteral("Name")},
                                 {QStringLiteral("Price"), true},
                                 {QStringLiteral("Change"), true},
                                 {QStringLiteral("Volume"), true}});
    // One rise, one fall and one unchanged quote. The last volume, 1999995, lies just under two
    // million, where rounding to a few digits carries over to the next million.
    const struct
    {
        const char *symbol;
        const char *name;
        double price, change, percent, volume;
    } rows[] = {{"AAPL", "Apple Inc.", 187.42, 1.234, 0.6627, 51234567},
                {"MSFT", "Microsoft Corporation", 402.1, -3.5, -0.8628, 18234000},
                {"SAP.DE", "SAP SE", 181.5, 0, 0, 1999995}};
    // The colour is copied into the cells as a value, so the theme has to be chosen before the
    // table is built.
    const QColor fg = ThemePalette::color(PaletteRole::Fg);
    QList<QList<TableCell>> cells;
    for (const auto &r : rows) {
        // Text and colour role come from the same ChangeParts, so the sign shown and the colour
        // cannot disagree.
        const ChangeParts change = changeParts(r.change, r.percent);
        cells.append({{QString::fromLatin1(r.symbol), fg},
                      {QString::fromLatin1(r.name), fg},
                      {formatMoney(r.price), fg},
                      {change.text(), ThemePalette::color(change.role)},
                      {formatCompact(r.volume), fg}});
    }
    // Markup in the cells shows up in the picture if the table ever starts to interpret it; the
    // other cells show a row without figures.
    cells.append({{QStringLiteral("<i>XSS</i>"), fg},
                  {QStringLiteral("Plain <b>text</b> row"), fg},
                  {MissingValue, fg},
                  {MissingValue, fg},
                  {MissingValue, fg}});
    table->tableModel()->setRows(cells);
    return table;
}

void tables(Gallery &gallery)
{
    auto *layout = new QVBoxLayout;
    layout->setSpacing(16);
    auto *wide = new Panel;
    wide->addWidget(new PanelHeader(QStringLiteral("Most active")));
    TableView *table = quoteTable();
    wide->addWidget(table);
    layout->addWidget(wide);

    auto *narrow = new Panel;
    narrow->setFixedWidth(300);
    narrow->addWidget(new PanelHeader(QStringLiteral("Scrolls sideways")));
    narrow->addWidget(quoteTable());
    // Without the alignment Qt would centre a fixed-width panel in the wider column.
    layout->addWidget(narrow, 0, Qt::AlignLeft);
    layout->addStretch();
    // The root is kept in a variable, unlike in the other scenes, because it has to be shown and
    // sent an event before it is saved.
    const auto root = canvas({640, 460}, layout);
    // Must be set before show(): the widget then goes through polishing and layout as a visible
    // one does, but no window appears.
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->show();
    // Hover the second row.
    QCoreApplication::processEvents();
    // The point is (100, 43) in viewport coordinates. If the row height changes, y must change
    // with it, or the pointer lands on another row.
    const QPoint inSecondRow(100, 33 + 10);
    QMouseEvent move(QEvent::MouseMove, inSecondRow, table->viewport()->mapToGlobal(inSecondRow), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers at once, so the hover is in place before save, and the event may live on
    // the stack. Mouse events of an item view go to its viewport, not to the view itself.
    QApplication::sendEvent(table->viewport(), &move);
    gallery.save(QStringLiteral("primitives-table"), root.get());
}

void headersAndStats(Gallery &gallery)
{
    auto *layout = new QVBoxLayout;
    layout->setSpacing(16);
    auto *refresh = new QPushButton(QStringLiteral("Refresh"));
    layout->addWidget(new PageHeader(QStringLiteral("Markets"), QStringLiteral("Delayed quotes \u00B7 USD"), refresh));
    layout->addWidget(new PageHeader(QStringLiteral("Portfolio")));

    auto *list = new Panel;
    list->setFixedWidth(280);
    list->addWidget(new PanelHeader(QStringLiteral("Statistics")));
    auto *oneColumn = new StatList;
    oneColumn->setContentsMargins(12, 0, 12, 0);
    oneColumn->addItem(QStringLiteral("Open"), formatMoney(185.1));
    oneColumn->addItem(QStringLiteral("Market cap"), formatCompact(2.91e12));
    // addItem takes either a text or a ready widget as the value; the widget form lets this value
    // carry its sign.
    oneColumn->addItem(QStringLiteral("Change"), new NumberText(formatSignedPercent(-1.2), -1.2));
    oneColumn->addItem(QStringLiteral("Sector"), QStringLiteral("Technology"), false);
    list->addWidget(oneColumn);

    auto *grid = new StatList(5);
    grid->setFixedWidth(520);
    // Names and values are matched by index, so both arrays and the loop bound of 6 must change
    // together. The fifth pair is too long on both sides on purpose.
    const char *names[] = {"P/E", "EPS", "Beta", "Dividend yield", "52-week range of a long label", "Volume"};
    const QString values[] = {formatNumber(28.456),
                              formatMoney(6.43),
                              formatNumber(1.29),
                              formatSignedPercent(0.52),
                              QStringLiteral("164.08 \u2013 199.62 and more text than fits"),
                              formatCompact(51234567)};
    for (int i = 0; i < 6; ++i)
        grid->addItem(QString::fromLatin1(names[i]), values[i]);

    // The extra row with its stretch and top alignment keeps the panel at the left and at its own
    // height.
    auto *row = new QHBoxLayout;
    row->addWidget(list, 0, Qt::AlignTop);
    row->addStretch();
    layout->addLayout(row);
    layout->addWidget(grid);
    layout->addStretch();
    gallery.save(QStringLiteral("primitives-headers-stats"), canvas({640, 420}, layout).get());
}

void ranges(Gallery &gallery)
{
    auto *layout = new QVBoxLayout;
    layout->setSpacing(20);
    const auto money = [](std::optional<double> v) { return formatMoney(v); };
    // The first bar has its marker at (137.5 - 100) / (200 - 100), or 37.5 percent of the range.
    // The others cover a current value below the low, one above the high, a range of zero width,
    // where that division has no result, and a missing low.
    const struct
    {
        std::optional<double> low, high, current;
        const char *lowLabel, *highLabel;
    } bars[] = {{100, 200, 137.5, "Low", "High"},
                {164.08, 199.62, 150, "52W Low", "52W High"},
                {164.08, 199.62, 250, "Day low", "Day high"},
                {100, 100, 100, "Low", "High"},
                {std::nullopt, 200, 150, "Low", "High"}};
    for (const auto &bar : bars)
        layout->addWidget(new RangeBar(bar.low, bar.high, bar.current, money, QString::fromLatin1(bar.lowLabel),
                                       QString::fromLatin1(bar.highLabel)));
    auto *label = new ElidedLabel(QStringLiteral("An elided one-line label whose text is much too long for it"));
    label->setFixedWidth(220);
    layout->addWidget(label);
    layout->addStretch();
    gallery.save(QStringLiteral("primitives-ranges"), canvas({360, 300}, layout).get());
}

// A namespace-scope object, constructed during static initialisation. The lambda must not run
// before QApplication exists, since the scenes build widgets.
const Registration primitives("primitives", [](Gallery &gallery) {
    panels(gallery);
    numbers(gallery);
    tables(gallery);
    headersAndStats(gallery);
    ranges(gallery);
});

} // namespace

} // namespace veltroa::screenshots
