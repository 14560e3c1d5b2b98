#include "views/news/news_view.h"

#include "views/common/unbuilt_page.h"

namespace veltroa::views {

NewsView::NewsView(QWidget *parent)
    : QWidget(parent)
{
    buildUnbuiltPage(this, QStringLiteral("News"));
}

} // namespace veltroa::views
