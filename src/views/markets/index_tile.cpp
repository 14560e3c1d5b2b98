/*
 * Builds a single index tile as a button out of child widgets and layouts. The constructor lays
 * out label and symbol, price and change under one another, then puts the tile in its no-quote
 * state. Later quotes go straight into the price and change widgets, so the texts live there and
 * the tile itself stores just its symbol, which it sends along when clicked.
 */
#include "views/markets/index_tile.h"

#include "ui/change_text.h"
#include "ui/elided_label.h"
#include "ui/format.h"
#include "ui/number_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace veltroa::views {

using ui::PaletteRole;
using ui::ThemePalette;

IndexTile::IndexTile(const QString &symbol, const QString &label, QWidget *parent)
    : TileButton(parent)
    , m_symbol(symbol)
    , m_label(new ui::ElidedLabel(label))
    , m_price(new ui::NumberText(ui::MissingValue))
    , m_change(new ui::ChangeText)
{
    setObjectName(u"indexTile:" + symbol);
    setFade(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(0);

    // Has no parent yet; layout->addLayout further down takes it over, and its widgets become
    // children of the tile.
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    ui::setTextStyle(m_label, ui::bodyFont(11, ui::Weight::Medium), ThemePalette::color(PaletteRole::Fg));
    // Fixed line heights here and below keep the tile equally tall whatever texts it shows.
    m_label->setFixedHeight(lineHeight(11));
    // The stretch of 1 against 0 gives the label all spare width, while the symbol keeps its own.
    top->addWidget(m_label, 1);
    auto *symbolText = new QLabel(symbol);
    // QLabel guesses the format by default; plain text shows the symbol exactly as given.
    symbolText->setTextFormat(Qt::PlainText);
    ui::setTextStyle(symbolText, ui::numFont(10), ThemePalette::color(PaletteRole::Fg3));
    top->addWidget(symbolText, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addLayout(top);

    layout->addSpacing(4);
    m_price->setObjectName(QStringLiteral("price"));
    m_price->setFont(ui::numFont(16));
    m_price->setFixedHeight(lineHeight(16));
    layout->addWidget(m_price);

    layout->addSpacing(2);
    m_change->setFont(ui::numFont(11));
    m_change->setFixedHeight(lineHeight(11));
    layout->addWidget(m_change);

    // Needs the price and change widgets, so it comes after they are made.
    setQuote(nullptr);
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT picked(m_symbol); });
}

QString IndexTile::label() const
{
    return m_label->text();
}

QString IndexTile::priceText() const
{
    return m_price->text();
}

// The pointer is read during the call and not kept. Null is a valid argument and clears the
// figures of an earlier quote.
void IndexTile::setQuote(const service::Quote *quote)
{
    if (!quote) {
        m_price->setText(ui::MissingValue);
        m_change->setChange(std::nullopt, std::nullopt);
        return;
    }
    // A quote that names no currency is shown in US dollars. A missing price travels on as an
    // empty optional.
    m_price->setText(ui::formatMoney(quote->regularMarketPrice.toOptional(), quote->currency.value_or(QStringLiteral("USD"))));
    m_change->setChange(quote->regularMarketChange.toOptional(), quote->regularMarketChangePercent.toOptional());
}

} // namespace veltroa::views
