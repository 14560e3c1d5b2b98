/*
 * Builds one snapshot line as a button made of real child labels, with the name and symbol on the
 * left and the price and change on the right. The constructor lays them out and starts with no
 * quote; setQuote() then rewrites only the two number texts. A click is passed on as picked() with
 * the row's symbol.
 */
#include "views/markets/snapshot_row.h"

#include "ui/elided_label.h"
#include "ui/format.h"
#include "ui/number_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace veltroa::views {

using ui::PaletteRole;
using ui::ThemePalette;

SnapshotRow::SnapshotRow(const QString &symbol, const QString &label, QWidget *parent)
    : TileButton(parent), m_symbol(symbol), m_price(new ui::NumberText), m_change(new ui::NumberText)
{
    setObjectName(u"snapshotRow:" + symbol);
    setTransparentAtRest(true);
    setFixedHeight(36);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(8);

    auto *left = new QVBoxLayout;
    left->setSpacing(0);
    auto *name = new ui::ElidedLabel(label);
    ui::setTextStyle(name, ui::bodyFont(12), ThemePalette::color(PaletteRole::Fg));
    left->addWidget(name);
    auto *code = new ui::ElidedLabel(symbol);
    ui::setTextStyle(code, ui::numFont(10), ThemePalette::color(PaletteRole::Fg3));
    left->addWidget(code);
    // The stretch of 1 gives spare width to the left column, while the numbers keep the width they
    // need.
    layout->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    right->setSpacing(0);
    m_price->setObjectName(QStringLiteral("price"));
    m_price->setFont(ui::numFont(12));
    m_price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(m_price, 0, Qt::AlignRight);
    m_change->setObjectName(QStringLiteral("change"));
    m_change->setFont(ui::numFont(11));
    m_change->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(m_change, 0, Qt::AlignRight);
    layout->addLayout(right);

    // Fills both numbers with the missing-value text until a quote is set.
    setQuote(nullptr);
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT picked(m_symbol); });
}

// A null quote clears the row back to the missing-value text. A quote without a currency is
// formatted as USD.
void SnapshotRow::setQuote(const service::Quote *quote)
{
    if (!quote) {
        m_price->setText(ui::MissingValue);
        setDeltaText(m_change, ui::MissingValue, nullptr);
        return;
    }
    m_price->setText(
        ui::formatMoney(quote->regularMarketPrice.toOptional(), quote->currency.value_or(QStringLiteral("USD"))));
    const service::Field<double> &percent = quote->regularMarketChangePercent;
    setDeltaText(m_change, ui::formatSignedPercent(percent.toOptional()), &percent);
}

} // namespace veltroa::views
