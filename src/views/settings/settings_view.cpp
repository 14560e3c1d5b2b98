#include "views/settings/settings_view.h"

#include "views/common/unbuilt_page.h"

namespace veltroa::views {

SettingsView::SettingsView(QWidget *parent)
    : QWidget(parent)
{
    buildUnbuiltPage(this, QStringLiteral("Settings"));
}

} // namespace veltroa::views
