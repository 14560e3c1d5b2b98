#include "views/account/sign_in_view.h"

#include "views/common/unbuilt_page.h"

namespace veltroa::views {

SignInView::SignInView(QWidget *parent)
    : QWidget(parent)
{
    buildUnbuiltPage(this, QStringLiteral("Sign in"));
}

} // namespace veltroa::views
