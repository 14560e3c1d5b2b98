// SPDX-License-Identifier: Apache-2.0
#include "host/host_config.h"

#include <QUrl>

#include <stdexcept>

namespace veltroa::host {

// Fills in the application's fixed identity, main window, permitted HTTP origins and opener
// schemes, then checks the origins and the window sizes before returning, so an inconsistent edit
// throws here and not at first use.
HostConfig buildHostConfig()
{
    HostConfig config;
    config.identity = {QStringLiteral("Veltroa"), QStringLiteral("com.veltroa.app"), QStringLiteral("0.2.0")};
    config.window.label = QStringLiteral("main");
    config.window.title = QStringLiteral("Veltroa");
    config.window.initialSize = QSize(1280, 800);
    config.window.minimumSize = QSize(960, 600);
    config.httpOrigins = {QString::fromUtf16(kDefaultServiceOrigin), QString::fromUtf16(kLocalServiceOrigin)};
    config.openerSchemes = {QStringLiteral("mailto"), QStringLiteral("tel"), QStringLiteral("http"),
                            QStringLiteral("https")};

    for (const QString &origin : std::as_const(config.httpOrigins)) {
        const QUrl url(origin, QUrl::StrictMode);
        // An origin carries no path, so even a trailing slash is refused: its path is "/", which
        // is not empty.
        if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty())
            throw std::runtime_error("invalid origin in the allow-list: " + origin.toStdString());
    }
    const WindowConfig &w = config.window;
    // isEmpty is true when either side is zero or negative. An initial size equal to the minimum
    // passes.
    if (w.minimumSize.isEmpty() || w.initialSize.width() < w.minimumSize.width()
        || w.initialSize.height() < w.minimumSize.height())
        throw std::runtime_error("window sizes are inconsistent");
    return config;
}

} // namespace veltroa::host
