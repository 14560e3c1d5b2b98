#include "views/share/share_view.h"

#include "views/common/unbuilt_page.h"

namespace veltroa::views {

ShareView::ShareView(QWidget *parent)
    : QWidget(parent)
{
    buildUnbuiltPage(this, QStringLiteral("Get the app"));
}

} // namespace veltroa::views
