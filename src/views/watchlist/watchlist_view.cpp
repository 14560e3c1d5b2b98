#include "views/watchlist/watchlist_view.h"

#include "views/common/unbuilt_page.h"

namespace veltroa::views {

WatchlistView::WatchlistView(QWidget *parent)
    : QWidget(parent)
{
    buildUnbuiltPage(this, QStringLiteral("Watchlist"));
}

} // namespace veltroa::views
