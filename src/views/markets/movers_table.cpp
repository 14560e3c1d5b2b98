#include "views/markets/movers_table.h"

#include "ui/data_table.h"
#include "ui/elided_label.h"
#include "ui/format.h"
#include "ui/number_text.h"
#include "ui/panel.h"
#include "ui/spoken.h"
#include "ui/text_link.h"
#include "ui/theme.h"
#include "views/markets/market_widgets.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace veltroa::views {

using ui::PaletteRole;
using ui::ThemePalette;

namespace {

constexpr int kNameMaxWidth = 140;
constexpr int kUnavailableTop = 16;
// 16 px under the text, and the body row's line.
constexpr int kUnavailableBottom = 17;

// The single row shown instead of an empty list, with a body row's bottom line.
class UnavailableRow final : public QLabel
{
public:
    UnavailableRow() : QLabel(QStringLiteral("Unavailable."))
    {
        setObjectName(QStringLiteral("moversUnavailable"));
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
        ui::setTextStyle(this, ui::bodyFont(12), ThemePalette::color(PaletteRole::Fg3));
        setContentsMargins(0, kUnavailableTop, 0, kUnavailableBottom);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        QPainter painter(this);
        painter.fillRect(0, height() - 1, width(), 1, ThemePalette::color(PaletteRole::Border));
    }
};

} // namespace

MoversTable::MoversTable(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_count(headerNote(QStringLiteral("0")))
    , m_table(new ui::DataTable({{QStringLiteral("Sym"), false},
                                 {QStringLiteral("Name"), false},
                                 {QStringLiteral("Last"), true},
                                 {QStringLiteral("%"), true}}))
    , m_unavailable(new UnavailableRow)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new ui::Panel;
    outer->addWidget(panel);

    auto *header = new ui::PanelHeader(title);
    m_count->setObjectName(QStringLiteral("moversCount"));
    header->addAction(m_count);
    panel->addWidget(header);
    m_table->setColumnStretch(1, 1);
    panel->addWidget(m_table);
    panel->addWidget(m_unavailable);
    panel->contentLayout()->addStretch(1);
}

void MoversTable::setItems(const QList<service::Quote> &items)
{
    m_count->setText(QString::number(items.size()));
    m_table->clearRows();
    for (const service::Quote &item : items) {
        auto *symbol = new ui::TextLink(item.symbol, ThemePalette::color(PaletteRole::Fg),
                                        ThemePalette::color(PaletteRole::Accent), false);
        symbol->setFont(ui::numFont(12, ui::Weight::Medium));
        symbol->setObjectName(u"moverSymbol:" + item.symbol);
        // The row in one phrase, on the one element of it that takes the focus.
        symbol->setAccessibleName(ui::spokenPhrase(
            {item.symbol, item.shortName.value_or(QString()),
             ui::spokenFigure(ui::formatMoney(item.regularMarketPrice.toOptional()), QStringLiteral("price")),
             ui::spokenChange(item.regularMarketChangePercent.toOptional(), true)}));
        connect(symbol, &QAbstractButton::clicked, this, [this, picked = item.symbol] { Q_EMIT symbolPicked(picked); });

        auto *name = new ui::ElidedLabel(item.shortName.value_or(QString()));
        name->setMaximumWidth(kNameMaxWidth);
        ui::setTextStyle(name, ui::bodyFont(12), ThemePalette::color(PaletteRole::Fg2));

        auto *last = new ui::NumberText(ui::formatMoney(item.regularMarketPrice.toOptional()));
        auto *change = new ui::NumberText;
        setDeltaText(change, ui::formatSignedPercent(item.regularMarketChangePercent.toOptional()),
                     &item.regularMarketChangePercent);
        m_table->addRow({symbol, name, last, change});
    }
    m_unavailable->setVisible(items.isEmpty());
}

int MoversTable::emptyHeight()
{
    return 2 + ui::metrics::panelHeaderHeight + ui::metrics::dataTableHeaderHeight
        + QFontMetrics(ui::bodyFont(12)).height() + kUnavailableTop + kUnavailableBottom;
}

QString MoversTable::countText() const
{
    return m_count->text();
}

bool MoversTable::showsUnavailable() const
{
    return !m_unavailable->isHidden();
}

} // namespace veltroa::views
