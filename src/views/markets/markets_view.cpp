#include "views/markets/markets_view.h"

#include "views/common/unbuilt_page.h"

namespace veltroa::views {

MarketsView::MarketsView(QWidget *parent)
    : QWidget(parent)
{
    buildUnbuiltPage(this, QStringLiteral("Markets"));
}

} // namespace veltroa::views
