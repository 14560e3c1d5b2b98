#include "views/alerts/alerts_view.h"

#include "views/common/unbuilt_page.h"

namespace veltroa::views {

AlertsView::AlertsView(QWidget *parent)
    : QWidget(parent)
{
    buildUnbuiltPage(this, QStringLiteral("Alerts"));
}

} // namespace veltroa::views
