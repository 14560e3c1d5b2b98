#pragma once

#include "service/records.h"
#include "views/markets/market_groups.h"
#include "views/markets/market_widgets.h"

#include <QHash>
#include <QWidget>

namespace veltroa::ui {
class ElidedLabel;
class NumberText;
} // namespace veltroa::ui

namespace veltroa::views {

using QuoteLookup = QHash<QString, service::Quote>;

// One instrument of a GroupPanel: label, price as a plain fixed-point number, change in percent.
class GroupCell final : public TileButton
{
    Q_OBJECT
public:
    GroupCell(const MarketInstrument &instrument, const QString &suffix, QWidget *parent = nullptr);

    void setQuote(const service::Quote *quote);
    QString symbol() const { return m_symbol; }
    ui::NumberText *price() const { return m_price; }
    ui::NumberText *change() const { return m_change; }

Q_SIGNALS:
    void picked(const QString &symbol);

private:
    QString m_symbol;
    QString m_suffix;
    ui::NumberText *m_price;
    ui::NumberText *m_change;
};

// A panel of one instrument group. With the suffix "%" prices are yields (3 decimals and "%"),
// otherwise rates with 4 decimals.
class GroupPanel final : public QWidget
{
    Q_OBJECT
public:
    GroupPanel(const QString &title, const MarketGroup &group, const QString &suffix = {}, QWidget *parent = nullptr);

    void setQuotes(const QuoteLookup &quotes);
    // Columns for a window content width from 1024 px, or below it.
    void setWide(bool wide);
    int columns() const;
    GroupCell *cell(int index) const;
    int cellCount() const;

Q_SIGNALS:
    void symbolPicked(const QString &symbol);

private:
    int m_size;
    TileGrid *m_grid;
};

} // namespace veltroa::views
