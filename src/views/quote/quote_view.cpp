#include "views/quote/quote_view.h"

#include "views/common/unbuilt_page.h"

namespace veltroa::views {

QuoteView::QuoteView(QWidget *parent)
    : QWidget(parent)
{
    buildUnbuiltPage(this, QStringLiteral("Quote"));
}

void QuoteView::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
}

} // namespace veltroa::views
