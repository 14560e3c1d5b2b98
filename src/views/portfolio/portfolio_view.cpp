#include "views/portfolio/portfolio_view.h"

#include "views/common/unbuilt_page.h"

namespace veltroa::views {

PortfolioView::PortfolioView(QWidget *parent)
    : QWidget(parent)
{
    buildUnbuiltPage(this, QStringLiteral("Portfolio"));
}

} // namespace veltroa::views
