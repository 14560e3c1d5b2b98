#include "app/application.h"

#include "app/desktop_identity.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "app/startup.h"
#include "frame/app_frame.h"
#include "host/clock.h"
#include "host/facilities.h"
#include "host/http_client.h"
#include "host/image_loader.h"
#include "host/key_value_store.h"
#include "host/notification_service.h"
#include "host/secret_store.h"
#include "host/url_opener.h"
#include "ui/theme.h"

#include <QApplication>
#include <QFileInfo>
#include <QPaintEvent>

namespace veltroa::app {

namespace {

class FirstPaintWatch final : public QObject
{
public:
    FirstPaintWatch(QWidget *window, std::function<void(QWidget *)> done) : m_window(window), m_done(std::move(done))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Paint && widget && widget->window() == m_window) {
            qApp->removeEventFilter(this);
            // Report once this paint has reached the screen.
            QMetaObject::invokeMethod(this, [this] { m_done(m_window); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget *m_window;
    std::function<void(QWidget *)> m_done;
};

} // namespace

int runApplication(int argc, char **argv, const ApplicationHooks &hooks)
{
    QApplication app(argc, argv);
    setDesktopIdentity(app);

    // Facilities in their fixed order: opener, HTTP client, notifications. Their scopes come
    // from the configuration, which is immutable once built.
    const host::HostConfig config = buildConfigOrDie();
    host::DesktopUrlOpener opener{host::OpenerAllowList(config.openerSchemes)};
    host::NetworkHttpClient http{host::HttpAllowList(config.httpOrigins)};
    host::DBusNotificationBackend notificationBackend(config.identity.productName);
    host::NotificationService notifications(notificationBackend);
    const QString storePath = host::SqliteKeyValueStore::defaultPath();
    // A second copy for the same profile brings the first one's window forward instead.
    SingleInstance instance(QFileInfo(storePath).absolutePath());
    if (instance.role() == SingleInstance::Role::Forwarded)
        return 0;
    host::SqliteKeyValueStore store(storePath);
    host::SystemSecretStore secrets(QFileInfo(storePath).absolutePath());
    host::SystemClock clock;
    // Pictures come over https from anywhere, or over plain http from the local stand-in only.
    QStringList plainHttpOrigins;
    for (const QString &origin : config.httpOrigins) {
        if (origin.startsWith(u"http:"))
            plainHttpOrigins.append(origin);
    }
    host::NetworkImageLoader images{host::HttpAllowList(plainHttpOrigins), clock};
    host::Facilities facilities{opener, http, notifications, store, secrets, clock, &images};

    ui::applyTheme(app);
    MainWindow window(config.window, new frame::AppFrame(facilities));
    QObject::connect(&instance, &SingleInstance::activated, &window, &MainWindow::bringToFront);
    std::unique_ptr<FirstPaintWatch> watch;
    if (hooks.firstPaint)
        watch = std::make_unique<FirstPaintWatch>(&window, hooks.firstPaint);
    window.show();
    window.activateWindow();
    notifications.refreshPermission();
    return app.exec();
}

} // namespace veltroa::app
