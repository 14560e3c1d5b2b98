// SPDX-License-Identifier: Apache-2.0
#include "host/url_opener.h"

#include <QDesktopServices>
#include <QPointer>

namespace veltroa::host {

// Decides which URLs may leave the application and hands those to the desktop. openUrl() asks the
// allow-list first and QDesktopServices only once the list agrees, then queues the outcome on the
// event loop, so that `done` runs after openUrl() has returned. opensExternally() stands apart: it
// judges a click and looks at no URL.
OpenerAllowList::OpenerAllowList(QStringList schemes)
    : m_schemes(std::move(schemes))
{
}

OpenerAllowList OpenerAllowList::standard()
{
    return OpenerAllowList(
        {QStringLiteral("mailto"), QStringLiteral("tel"), QStringLiteral("http"), QStringLiteral("https")});
}

bool OpenerAllowList::allows(const QUrl &url) const
{
    // A URL without a scheme counts as relative, so "example.com/a" is refused before the list is
    // searched.
    return url.isValid() && !url.isRelative() && m_schemes.contains(url.scheme(), Qt::CaseInsensitive);
}

DesktopUrlOpener::DesktopUrlOpener(OpenerAllowList allowList)
    : m_allowList(std::move(allowList))
{
}

void DesktopUrlOpener::openUrl(const QUrl &url, QObject *context, std::function<void(std::optional<QString>)> done)
{
    std::optional<QString> failure;
    if (!m_allowList.allows(url))
        failure = QStringLiteral("Not allowed to open url ") + url.toString();
    else if (!QDesktopServices::openUrl(url))
        failure = QStringLiteral("Failed to open url ") + url.toString();
    if (!done)
        return;
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        context,
        [guard, done = std::move(done), failure] {
            if (guard)
                done(failure);
        },
        Qt::QueuedConnection);
}

bool opensExternally(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, bool opensInNewWindow)
{
    if (button != Qt::LeftButton)
        return false;
    if (modifiers & (Qt::MetaModifier | Qt::AltModifier))
        return false;
    // Control with a plain link gives true; Control and Alt together were already turned away
    // above.
    return opensInNewWindow || (modifiers & (Qt::ControlModifier | Qt::ShiftModifier));
}

} // namespace veltroa::host
