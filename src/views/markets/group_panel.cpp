#include "views/markets/group_panel.h"

#include "ui/elided_label.h"
#include "ui/format.h"
#include "ui/number_text.h"
#include "ui/panel.h"

#include <QVBoxLayout>

namespace veltroa::views {

using ui::PaletteRole;
using ui::ThemePalette;

namespace {

QString priceText(const service::Quote *quote, const QString &suffix)
{
    if (!quote || !quote->regularMarketPrice.hasValue())
        return ui::MissingValue;
    const double price = quote->regularMarketPrice.value();
    if (suffix == u"%")
        return ui::formatFixed(price, 3) + suffix;
    return ui::formatFixed(price, 4);
}

} // namespace

GroupCell::GroupCell(const MarketInstrument &instrument, const QString &suffix, QWidget *parent)
    : TileButton(parent)
    , m_symbol(instrument.symbol)
    , m_suffix(suffix)
    , m_price(new ui::NumberText)
    , m_change(new ui::NumberText)
{
    setObjectName(u"groupCell:" + instrument.symbol);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(0);

    auto *label = new ui::ElidedLabel(instrument.label);
    ui::setTextStyle(label, ui::captionFont(10), ThemePalette::color(PaletteRole::Fg3));
    label->setFixedHeight(lineHeight(10));
    layout->addWidget(label);
    layout->addSpacing(2);
    m_price->setObjectName(QStringLiteral("price"));
    m_price->setFont(ui::numFont(13));
    m_price->setFixedHeight(lineHeight(13));
    layout->addWidget(m_price);
    m_change->setObjectName(QStringLiteral("change"));
    m_change->setFont(ui::numFont(10));
    m_change->setFixedHeight(lineHeight(10));
    layout->addWidget(m_change);

    setQuote(nullptr);
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT picked(m_symbol); });
}

void GroupCell::setQuote(const service::Quote *quote)
{
    m_price->setText(priceText(quote, m_suffix));
    const service::Field<double> *percent = quote ? &quote->regularMarketChangePercent : nullptr;
    setDeltaText(m_change, ui::formatSignedPercent(percent ? percent->toOptional() : std::nullopt), percent);
}

GroupPanel::GroupPanel(const QString &title, const MarketGroup &group, const QString &suffix, QWidget *parent)
    : QWidget(parent), m_size(int(group.size())), m_grid(new TileGrid(3))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new ui::Panel;
    outer->addWidget(panel);

    auto *header = new ui::PanelHeader(title);
    header->addAction(headerNote(QString::number(group.size())));
    panel->addWidget(header);

    for (const MarketInstrument &instrument : group) {
        auto *cell = new GroupCell(instrument, suffix);
        connect(cell, &GroupCell::picked, this, &GroupPanel::symbolPicked);
        m_grid->addCell(cell);
    }
    panel->addWidget(m_grid);
    panel->contentLayout()->addStretch(1);
}

void GroupPanel::setQuotes(const QuoteLookup &quotes)
{
    for (int i = 0; i < m_grid->cellCount(); ++i) {
        auto *groupCell = cell(i);
        const auto found = quotes.constFind(groupCell->symbol());
        groupCell->setQuote(found == quotes.constEnd() ? nullptr : &*found);
    }
}

void GroupPanel::setWide(bool wide)
{
    if (!wide)
        m_grid->setColumns(3);
    else
        m_grid->setColumns(m_size <= 4 ? 4 : m_size <= 6 ? 6 : 8);
}

int GroupPanel::columns() const
{
    return m_grid->columns();
}

GroupCell *GroupPanel::cell(int index) const
{
    return static_cast<GroupCell *>(m_grid->cell(index));
}

int GroupPanel::cellCount() const
{
    return m_grid->cellCount();
}

} // namespace veltroa::views
