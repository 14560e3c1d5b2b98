#pragma once

#include "service/records.h"
#include "views/markets/market_widgets.h"

namespace veltroa::ui {
class NumberText;
}

namespace veltroa::views {

// A compact line of the snapshot panel: label over symbol, price over the day's change in percent.
class SnapshotRow final : public TileButton
{
    Q_OBJECT
public:
    SnapshotRow(const QString &symbol, const QString &label, QWidget *parent = nullptr);

    void setQuote(const service::Quote *quote);
    QString symbol() const { return m_symbol; }
    ui::NumberText *price() const { return m_price; }
    ui::NumberText *change() const { return m_change; }

Q_SIGNALS:
    void picked(const QString &symbol);

private:
    QString m_symbol;
    ui::NumberText *m_price;
    ui::NumberText *m_change;
};

} // namespace veltroa::views
