#include "views/news/article_view.h"

#include "views/common/unbuilt_page.h"

namespace veltroa::views {

ArticleView::ArticleView(QWidget *parent)
    : QWidget(parent)
{
    buildUnbuiltPage(this, QStringLiteral("Article"));
}

void ArticleView::setArticle(const QString &uuid)
{
    m_uuid = uuid;
}

} // namespace veltroa::views
