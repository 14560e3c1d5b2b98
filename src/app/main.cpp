#include "app/main_window.h"
#include "app/startup.h"
#include "frame/app_frame.h"
#include "host/clock.h"
#include "host/facilities.h"
#include "host/http_client.h"
#include "host/key_value_store.h"
#include "host/notification_service.h"
#include "host/secret_store.h"
#include "host/url_opener.h"
#include "ui/theme.h"

#include <QApplication>

#include <exception>

using namespace veltroa;

namespace {

int run(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Veltroa"));
    app.setApplicationVersion(QStringLiteral("0.2.0"));
    app.setOrganizationDomain(QStringLiteral("veltroa.app"));
    app.setDesktopFileName(QStringLiteral("com.veltroa.app"));

    // Facilities in their fixed order: opener, HTTP client, notifications. Their scopes come
    // from the configuration, which is immutable once built.
    const host::HostConfig config = app::buildConfigOrDie();
    host::DesktopUrlOpener opener{host::OpenerAllowList(config.openerSchemes)};
    host::NetworkHttpClient http{host::HttpAllowList(config.httpOrigins)};
    host::DBusNotificationBackend notificationBackend(config.identity.productName);
    host::NotificationService notifications(notificationBackend);
    host::SqliteKeyValueStore store(host::SqliteKeyValueStore::defaultPath());
    host::SystemSecretStore secrets;
    host::SystemClock clock;
    host::Facilities facilities{opener, http, notifications, store, secrets, clock};

    ui::applyTheme(app);
    app::MainWindow window(config.window, new frame::AppFrame(facilities));
    window.show();
    window.activateWindow();
    notifications.refreshPermission();
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception &error) {
        const std::string line = std::string("an error occurred while running the application: ") + error.what();
        app::fatal(line.c_str());
    } catch (...) {
        app::fatal("an error occurred while running the application");
    }
}
