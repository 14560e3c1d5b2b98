#include "app/main_window.h"

#include "host/host_config.h"

#include <QGuiApplication>
#include <QVBoxLayout>

#include <xcb/xcb.h>

#include <cstring>

namespace veltroa::app {

namespace {

// Tells an X11 window manager that this window is dark, so that decorations follow (the
// property GTK itself sets for dark themes). Other platforms take the dark palette as it is.
void declareDark(QWidget *window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    const char *name = "_GTK_THEME_VARIANT";
    const xcb_intern_atom_cookie_t nameCookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    const xcb_intern_atom_cookie_t typeCookie = xcb_intern_atom(connection, 0, 11, "UTF8_STRING");
    xcb_intern_atom_reply_t *nameReply = xcb_intern_atom_reply(connection, nameCookie, nullptr);
    xcb_intern_atom_reply_t *typeReply = xcb_intern_atom_reply(connection, typeCookie, nullptr);
    if (nameReply && typeReply) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), nameReply->atom,
                            typeReply->atom, 8, 4, "dark");
        xcb_flush(connection);
    }
    std::free(nameReply);
    std::free(typeReply);
}

} // namespace

MainWindow::MainWindow(const host::WindowConfig &config, QWidget *content)
{
    setObjectName(config.label);
    setWindowTitle(config.title);
    setMinimumSize(config.minimumSize);
    resize(config.initialSize);
    if (!config.resizable)
        setFixedSize(config.initialSize);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    content->setParent(this);
    layout->addWidget(content);
    declareDark(this);
}

} // namespace veltroa::app
