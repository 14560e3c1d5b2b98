// SPDX-License-Identifier: Apache-2.0
#include "app/main_window.h"

#include "host/host_config.h"
#include "ui/theme.h"

#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QVBoxLayout>

#include <xcb/xcb.h>

#include <cstring>

namespace veltroa::app {

namespace {

// Tells an X11 window manager whether this window is dark or light, so that decorations follow
// (the property GTK itself sets for its theme variants). Other platforms take the palette as it is.
void declareThemeVariant(QWidget *window)
{
    // The interface is null when Qt runs on a platform other than X11, and then there is no
    // property to set.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    const char *variant = ui::currentTheme().kind == ui::ThemeKind::Light ? "light" : "dark";
    const char *name = "_GTK_THEME_VARIANT";
    // Both atom requests are sent before either reply is awaited, so the two lookups share one
    // round trip.
    const xcb_intern_atom_cookie_t nameCookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    const xcb_intern_atom_cookie_t typeCookie = xcb_intern_atom(connection, 0, 11, "UTF8_STRING");
    xcb_intern_atom_reply_t *nameReply = xcb_intern_atom_reply(connection, nameCookie, nullptr);
    xcb_intern_atom_reply_t *typeReply = xcb_intern_atom_reply(connection, typeCookie, nullptr);
    if (nameReply && typeReply) {
        // winId() creates the native window if there is none yet, which lets the constructor set
        // the property before the window is first shown. With format 8 the length counts bytes: 4
        // for "dark", 5 for "light".
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), nameReply->atom,
                            typeReply->atom, 8, uint32_t(std::strlen(variant)), variant);
        xcb_flush(connection);
    }
    std::free(nameReply);
    std::free(typeReply);
}

// A screen reader meets the window as a window (a frame, in AT-SPI), titled "Veltroa".
QAccessibleInterface *accessibleWindow(const QString &className, QObject *object)
{
    // Null for other objects leaves them to Qt's remaining accessibility factories.
    if (className == QLatin1StringView(MainWindow::staticMetaObject.className()) && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

// The time in "…_TIME1234" at the end of an X11 startup id, or 0.
xcb_timestamp_t startupTime(const QString &startupId)
{
    // In "app_TIME1234" the marker starts at 3, so the digits are read from 3 + 5 = 8 and give
    // 1234. The last marker counts, since the text before it may contain the same letters.
    const qsizetype at = startupId.lastIndexOf(QStringLiteral("_TIME"));
    if (at < 0)
        return 0;
    bool ok = false;
    const qulonglong time = QStringView(startupId).mid(at + 5).toULongLong(&ok);
    // X timestamps are 32 bits wide, so a larger number becomes 0, as does anything that is not a
    // number. requestActivation takes 0 as having no time to offer.
    return ok && time <= 0xffffffffu ? xcb_timestamp_t(time) : 0;
}

// Asks an EWMH window manager to activate the window as of the given user time.
bool requestActivation(QWidget *window, xcb_timestamp_t time)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || time == 0)
        return false;
    xcb_connection_t *connection = x11->connection();
    const char *name = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!atom)
        return false;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = atom->atom;
    message.data.data32[0] = 1; // from an application
    message.data.data32[1] = time;
    std::free(atom);
    // The message goes to the root window under the substructure masks, which is how it reaches
    // the window manager; message.window names the window to activate.
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
    // True means only that the request was sent; the window manager may still decline it.
    return true;
}

} // namespace

MainWindow::MainWindow(const host::WindowConfig &config, QWidget *content)
{
    // The static initialiser runs once per process, so building another window does not install
    // the factory again.
    [[maybe_unused]] static const bool registered = [] {
        QAccessible::installFactory(accessibleWindow);
        return true;
    }();
    setObjectName(config.label);
    setWindowTitle(config.title);
    setMinimumSize(config.minimumSize);
    resize(config.initialSize);
    // This sets the minimum and maximum size together, so it has to follow setMinimumSize to win
    // over it.
    if (!config.resizable)
        setFixedSize(config.initialSize);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    content->setParent(this);
    layout->addWidget(content);
    declareThemeVariant(this);
}

void MainWindow::changeEvent(QEvent *event)
{
    // Without a native window there is nothing to update, and winId() would create one just for
    // this.
    if (event->type() == QEvent::ApplicationPaletteChange && testAttribute(Qt::WA_WState_Created))
        declareThemeVariant(this);
    QWidget::changeEvent(event);
}

void MainWindow::bringToFront(const QVariantMap &platformData)
{
    // Only the minimised flag is cleared, so a maximised window comes back maximised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    const QString startupId = platformData.value(QStringLiteral("desktop-startup-id")).toString();
    // Qt's own activation is the fallback on other platforms and when the launcher gave no usable
    // time.
    if (!requestActivation(this, startupTime(startupId)))
        activateWindow();
}

} // namespace veltroa::app
