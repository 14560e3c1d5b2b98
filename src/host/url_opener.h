// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace veltroa::host {

// Schemes a URL may have to be handed to the system.
class OpenerAllowList
{
public:
    explicit OpenerAllowList(QStringList schemes);
    static OpenerAllowList standard(); // mailto, tel, http, https

    bool allows(const QUrl &url) const;

private:
    QStringList m_schemes;
};

class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    // done receives nothing on success, or the failure text ("Not allowed to open url <url>").
    virtual void openUrl(const QUrl &url, QObject *context, std::function<void(std::optional<QString>)> done = {}) = 0;
};

// Hands URLs to the desktop's default handler for their scheme.
class DesktopUrlOpener final : public UrlOpener
{
public:
    explicit DesktopUrlOpener(OpenerAllowList allowList);
    void openUrl(const QUrl &url, QObject *context, std::function<void(std::optional<QString>)> done) override;

private:
    OpenerAllowList m_allowList;
};

// Whether a click on a link goes to the system handler instead of being followed inside the
// application: the primary button, neither Command (Meta) nor Option (Alt) held, and either
// a link that opens in a new window or Control or Shift held.
bool opensExternally(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, bool opensInNewWindow);

} // namespace veltroa::host
