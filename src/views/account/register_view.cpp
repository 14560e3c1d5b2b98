#include "views/account/register_view.h"

#include "views/common/unbuilt_page.h"

namespace veltroa::views {

RegisterView::RegisterView(QWidget *parent)
    : QWidget(parent)
{
    buildUnbuiltPage(this, QStringLiteral("Register"));
}

} // namespace veltroa::views
