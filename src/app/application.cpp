// SPDX-License-Identifier: Apache-2.0
#include "app/application.h"

#include "app/close_to_status_icon.h"
#include "app/desktop_identity.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "app/startup.h"
#include "app/system_status_icon.h"
#include "app/tls_ready_http_client.h"
#include "frame/app_frame.h"
#include "host/clock.h"
#include "host/colour_scheme.h"
#include "host/disk_cache.h"
#include "host/facilities.h"
#include "host/file_dialog_chooser.h"
#include "host/http_client.h"
#include "host/image_loader.h"
#include "host/key_value_store.h"
#include "host/notification_service.h"
#include "host/secret_store.h"
#include "host/url_opener.h"
#include "state/persisted_state.h"
#include "ui/theme.h"
#include "views/common/theme_settings.h"

#include <QApplication>
#include <QFileInfo>
#include <QPaintEvent>

#include <utility>

namespace veltroa::app {

namespace {

using namespace std::chrono_literals;

// How long the things that wait for the first frame wait for a window that is never painted.
constexpr auto kFirstFrameGrace = 2s;

// Calls done once the window's first frame has been painted.
class FirstPaintWatch final : public QObject
{
public:
    FirstPaintWatch(QWidget *window, std::function<void(QWidget *)> done)
        : m_window(window)
        , m_done(std::move(done))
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
            QMetaObject::invokeMethod(
                this, [this] { m_done(m_window); }, Qt::QueuedConnection);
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
    const auto step = [&hooks](const char *name) {
        if (hooks.step)
            hooks.step(name);
    };
    step("qapplication");
    host::HostConfig config = buildConfigOrDie();
    if (!hooks.extraHttpOrigin.isEmpty())
        config.httpOrigins.append(hooks.extraHttpOrigin);
    step("config");
    host::DesktopUrlOpener opener{host::OpenerAllowList(config.openerSchemes)};
    host::SystemClock clock;
    host::NetworkHttpClient networkHttp{host::HttpAllowList(config.httpOrigins)};
    // TLS loads on its own thread once the first frame is out, not in front of it.
    TlsReadyHttpClient tlsReadyHttp(networkHttp);
    std::unique_ptr<host::HttpClient> wrappedHttp = hooks.wrapHttp ? hooks.wrapHttp(tlsReadyHttp) : nullptr;
    host::HttpClient &http = wrappedHttp ? *wrappedHttp : tlsReadyHttp;
    host::DBusNotificationBackend notificationBackend(config.identity.productName);
    host::NotificationService notifications(notificationBackend);
    const QString storePath = host::SqliteKeyValueStore::defaultPath();
    // A second copy for the same profile brings the first one's window forward instead.
    SingleInstance instance(QFileInfo(storePath).absolutePath());
    if (instance.role() == SingleInstance::Role::Forwarded)
        return 0;
    // Neither waits for the disk or D-Bus: a fresh store is made at its first write, and the
    // Secret Service is asked on a worker thread once the first frame is out (the stored user
    // shows meanwhile).
    host::SqliteKeyValueStore store(storePath, clock);
    host::SystemSecretStore secrets(QFileInfo(storePath).absolutePath(), host::SystemSecretStore::Start::Held);
    // Pictures come over https from anywhere, or over plain http from the local stand-in only.
    QStringList plainHttpOrigins;
    for (const QString &origin : config.httpOrigins) {
        if (origin.startsWith(u"http:"))
            plainHttpOrigins.append(origin);
    }
    host::NetworkImageLoader images{http, host::HttpAllowList(plainHttpOrigins)};
    // Opening the cache makes its folder and starts its writer; nothing is read until a view asks.
    const std::unique_ptr<host::DiskCache> cache = host::DiskCache::openDefault();
    host::DialogFileChooser files;
    SystemStatusIcon statusIcon;
    host::Facilities facilities{opener, http,    notifications, store,  secrets,
                                clock,  &images, cache.get(),   &files, &statusIcon};
    step("facilities");

    views::applyThemeSettings(state::loadSettings(store));
    ui::applyTheme(app);
    // The desktop's colour scheme is asked without waiting: its answer, and every later change,
    // re-colours what is shown by then.
    host::PortalColourScheme colourScheme;
    ui::followDesktopScheme(colourScheme);
    step("theme");
    // The frame's views send their first requests as they are built, before anything is painted.
    MainWindow window(config.window, new frame::AppFrame(facilities));
    QObject::connect(&instance, &SingleInstance::activated, &window, &MainWindow::bringToFront);
    // Closing the window may leave the application running with its status icon, where the user
    // asked for it.
    CloseToStatusIcon closeToStatusIcon(window, statusIcon, store, [] { QCoreApplication::quit(); });
    step("window");
    // What the first frame does not need waits until it is painted: TLS for the https requests
    // (which wait for it), the Secret Service, the window icon, and the notification permission
    // with its session bus connection. A window that is never painted lets them start a little
    // later all the same.
    bool afterFirstFrameDone = false;
    const auto afterFirstFrame = [&] {
        if (std::exchange(afterFirstFrameDone, true))
            return;
        tlsReadyHttp.loadTls();
        secrets.release();
        // Decoding the window icon's pictures loads the image plugins; the window manager
        // shows it a moment later.
        app.setWindowIcon(applicationIcon());
        notifications.refreshPermission();
    };
    FirstPaintWatch watch(&window, [&](QWidget *painted) {
        if (hooks.firstPaint)
            hooks.firstPaint(painted);
        afterFirstFrame();
    });
    host::singleShot(clock, kFirstFrameGrace, &window, [&] { afterFirstFrame(); });
    window.show();
    window.activateWindow();
    step("shown");
    return app.exec();
}

} // namespace veltroa::app
