// SPDX-License-Identifier: Apache-2.0
#include "frame/sidebar.h"

#include "frame/nav_button.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace veltroa::frame {

namespace {

using ui::PaletteRole;
using ui::ThemePalette;

// Builds a fixed-width column from top to bottom: a brand block, two groups of navigation buttons
// with a heading between them, a stretch, and an account block left empty for others to fill. Both
// groups go through addEntries, which records each button with its route, so highlighting and
// lookup work over a single list. A click only emits routeRequested; the highlight moves when
// setCurrentRoute is called.
constexpr int kWidth = 224;

// A block with a 1 px line along one edge.
class RuledBlock final : public QWidget
{
public:
    RuledBlock(Qt::Edge edge, QWidget *parent)
        : QWidget(parent)
        , m_edge(edge)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect r = rect();
        // QRect::bottom() is top + height - 1, so the lower line still falls inside the block: at
        // height 40 it is the row y = 39.
        const QRect line =
            m_edge == Qt::TopEdge ? QRect(r.left(), r.top(), r.width(), 1) : QRect(r.left(), r.bottom(), r.width(), 1);
        painter.fillRect(line, ThemePalette::color(PaletteRole::Border));
    }

private:
    Qt::Edge m_edge;
};

} // namespace

Sidebar::Sidebar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sidebar"));
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 16, 13, 16); // the 13th pixel on the right is the border line
    layout->setSpacing(4);

    auto *brand = new RuledBlock(Qt::BottomEdge, this);
    brand->setObjectName(QStringLiteral("brand"));
    auto *brandLayout = new QVBoxLayout(brand);
    // The extra pixel keeps the labels off the line that the block paints along its bottom edge.
    brandLayout->setContentsMargins(8, 0, 8, 12 + 1);
    brandLayout->setSpacing(0);
    auto *name = ui::plainLabel(QStringLiteral("Veltroa"), brand);
    ui::setTextStyle(name, ui::bodyFont(14, ui::Weight::Semibold, ui::metrics::trackingTight),
                     ThemePalette::color(PaletteRole::Fg));
    auto *version = ui::plainLabel(QString::fromUtf8("Desktop · v0.2.0"), brand);
    ui::setTextStyle(version, ui::captionFont(10), ThemePalette::color(PaletteRole::Fg3));
    brandLayout->addWidget(name);
    brandLayout->addWidget(version);
    layout->addWidget(brand);
    // The layout adds its own spacing between the brand and the first button as well, so only the
    // rest is added here: 8 - 4 = 4, and 4 + 4 gives a gap of 8.
    layout->addSpacing(8 - layout->spacing());

    addEntries(layout, mainNavigation());

    auto *more = ui::plainLabel(QStringLiteral("More"), this);
    more->setObjectName(QStringLiteral("moreHeading"));
    ui::setLabelStyle(more);
    more->setContentsMargins(8, 8, 8, 4);
    layout->addWidget(more);

    addEntries(layout, moreNavigation());
    // Takes up all spare height, which keeps the account block at the bottom however tall the
    // window is.
    layout->addStretch(1);

    m_accountBlock = new RuledBlock(Qt::TopEdge, this);
    m_accountBlock->setObjectName(QStringLiteral("accountBlock"));
    auto *accountLayout = new QVBoxLayout(m_accountBlock);
    accountLayout->setContentsMargins(0, 12 + 1, 0, 0);
    accountLayout->setSpacing(4);
    layout->addWidget(m_accountBlock);
}

void Sidebar::addEntries(QVBoxLayout *layout, const QList<NavEntry> &entries)
{
    for (const NavEntry &entry : entries) {
        auto *button = new NavButton(entry.label, entry.hint, this);
        button->setObjectName(QStringLiteral("nav:") + routeId(entry.route));
        // The click handler outlives this loop, so it captures a copy of the route and not the
        // loop's reference.
        const Route route = entry.route;
        connect(button, &NavButton::clicked, this, [this, route] { Q_EMIT routeRequested(route); });
        layout->addWidget(button);
        m_entries.emplace_back(entry.route, button);
    }
}

void Sidebar::setCurrentRoute(Route route)
{
    // Goes through all buttons, so the previous one is cleared in the same pass. A route without a
    // button leaves none highlighted.
    for (auto &[entryRoute, button] : m_entries)
        button->setCurrent(entryRoute == route);
}

NavButton *Sidebar::entry(Route route) const
{
    for (const auto &[entryRoute, button] : m_entries) {
        if (entryRoute == route)
            return button;
    }
    // Callers must expect null for a route that neither group lists.
    return nullptr;
}

void Sidebar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemePalette::color(PaletteRole::Bg));
    // Drawn after the background, which would otherwise cover it. At width 224 this is the column
    // x = 223.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), ThemePalette::color(PaletteRole::Border));
}

} // namespace veltroa::frame
