#pragma once

#include "service/records.h"
#include "views/markets/market_widgets.h"

namespace veltroa::ui {
class ChangeText;
class ElidedLabel;
class NumberText;
} // namespace veltroa::ui

namespace veltroa::views {

// One index of the strip: label and symbol, the price in its currency, the day's change.
class IndexTile final : public TileButton
{
    Q_OBJECT
public:
    IndexTile(const QString &symbol, const QString &label, QWidget *parent = nullptr);

    // Nothing when the instrument has no quote.
    void setQuote(const service::Quote *quote);

    QString symbol() const { return m_symbol; }
    QString label() const;
    QString priceText() const;
    ui::ChangeText *change() const { return m_change; }

Q_SIGNALS:
    void picked(const QString &symbol);

private:
    QString m_symbol;
    ui::ElidedLabel *m_label;
    ui::NumberText *m_price;
    ui::ChangeText *m_change;
};

} // namespace veltroa::views
