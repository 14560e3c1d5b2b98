// SPDX-License-Identifier: Apache-2.0
// The real program under its own X server, on a private session bus where a StatusNotifierWatcher
// stands in for the desktop's status area: the user's close leaves it running with its status
// icon registered when keeping alerts is on, and ends it when not.
#include "host/clock.h"
#include "host/key_value_store.h"
#include "service/json_text.h"
#include "support/notification_bus.h"
#include "support/qt_wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace veltroa;

namespace {

// Runs the real program on a private X display and closes its window as a window manager would,
// once with the alert setting off and once with it on. StatusWatcher mocks the desktop's watcher
// and counts registrations, XServer supplies the display, and XWindows is a separate X client that
// finds the window and sends the close request. The setting is written to a fresh profile before
// the program starts, and the outcome is judged from outside, by the window tree, the registration
// count and the process state. Both runs share the bus, the watcher and the X server.
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");

// An X server of the test's own, on the first free display.
class XServer
{
public:
    XServer()
    {
        // With -displayfd the server picks a free display itself and writes its number to the
        // given descriptor, here standard output, once it is ready for clients.
        m_process.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
        QByteArray number;
        // The number may arrive in pieces, so reading goes on to the newline; a wait that times
        // out or a server that ends breaks the loop.
        while (!number.endsWith('\n') && m_process.waitForReadyRead(10000))
            number += m_process.readAllStandardOutput();
        // Output of "7" and a newline becomes ":7". With no output the display stays empty, which
        // the test takes as a failed start.
        if (!number.trimmed().isEmpty())
            m_display = u':' + QString::fromLatin1(number.trimmed());
    }
    ~XServer()
    {
        // QProcess kills a child that still runs when it is destroyed, so the server is first
        // asked to end and given five seconds.
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

// A StatusNotifierWatcher with a host registered, as a desktop with a status area runs one.
class StatusWatcher
{
public:
    StatusWatcher()
    {
        m_process.setStandardOutputFile(QProcess::nullDevice());
        // The three arguments after the module are bus name, object path and interface; the
        // watcher uses the same string for its name and its interface.
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-m"), QStringLiteral("dbusmock"), kWatcher, kWatcherPath, kWatcher});
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        // A started process is not yet reachable; the mock calls below need the name to be on the
        // bus.
        m_running = test::waitUntil([&] { return bus->isServiceRegistered(kWatcher).value(); }, 15000);
        // The chain stops at the first failure, so m_running is true only when the name appeared
        // and all three calls were answered. Property values are wrapped in QDBusVariant to travel
        // as D-Bus variants. The method is declared with one string argument, no result and no
        // body, which is enough for its calls to be logged.
        m_running = m_running
            && mock(QStringLiteral("AddProperty"),
                    {kWatcher, QStringLiteral("IsStatusNotifierHostRegistered"),
                     QVariant::fromValue(QDBusVariant(true))})
            && mock(QStringLiteral("AddProperty"),
                    {kWatcher, QStringLiteral("ProtocolVersion"), QVariant::fromValue(QDBusVariant(0))})
            && mock(QStringLiteral("AddMethod"),
                    {kWatcher, QStringLiteral("RegisterStatusNotifierItem"), QStringLiteral("s"), QString(),
                     QString()});
    }
    ~StatusWatcher()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    bool isRunning() const { return m_running; }

    // How often an item has registered with the watcher.
    int registrations() const
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kWatcher, kWatcherPath, kMock, QStringLiteral("GetMethodCalls"));
        call << QStringLiteral("RegisterStatusNotifierItem");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        // A failed query gives -1, which keeps it apart from a watcher that answered with no
        // registrations.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return -1;
        // QtDBus has no ready-made type for an array of structures, so it hands over a
        // QDBusArgument that must be unpacked step by step.
        const QDBusArgument calls = reply.arguments().constFirst().value<QDBusArgument>();
        int count = 0;
        calls.beginArray();
        while (!calls.atEnd()) {
            calls.beginStructure();
            quint64 time = 0;
            QVariantList arguments;
            // Each logged call is a timestamp followed by its argument list; both are read in that
            // order although only the number of entries counts.
            calls >> time >> arguments;
            calls.endStructure();
            ++count;
        }
        calls.endArray();
        return count;
    }

private:
    // Calls the control interface of the mock, not the watcher's own, and blocks for the answer.
    // An error reply or a timeout gives false.
    bool mock(const QString &method, const QVariantList &arguments) const
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kWatcher, kWatcherPath, kMock, method);
        call.setArguments(arguments);
        return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
    }

    QProcess m_process;
    bool m_running = false;
};

// The program's top-level window as the X server knows it, by its title.
class XWindows
{
public:
    explicit XWindows(const QString &display)
        : m_connection(xcb_connect(display.toLatin1().constData(), nullptr))
    {
    }
    // xcb_connect returns an object even when connecting fails, and that object has to be released
    // too.
    ~XWindows() { xcb_disconnect(m_connection); }

    // The mapped top-level window titled "Veltroa", or 0.
    xcb_window_t shownWindow() const
    {
        // A failed or broken connection is reported as no window, so callers that poll simply run
        // into their time limit.
        if (xcb_connection_has_error(m_connection))
            return 0;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        // XCB replies are allocated with malloc and belong to the caller, hence the std::free
        // deleter here and on the replies below.
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, screen->root), nullptr), &std::free);
        if (!tree)
            return 0;
        // Only direct children of the root are searched. That suffices because no window manager
        // is started on this display, so none puts the program's window inside a frame of its own.
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
                xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, children[i]),
                                                nullptr),
                &std::free);
            // A window can vanish after the tree was read, which leaves no attributes; it is
            // passed over like one that is not mapped.
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            // The length is counted in 32-bit units, so 64 allows up to 256 bytes of title. Any
            // property type is accepted, since a title may be stored in more than one encoding.
            std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> name(
                xcb_get_property_reply(
                    m_connection,
                    xcb_get_property(m_connection, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
                    nullptr),
                &std::free);
            // The value has no terminating null, so its length is passed along. The whole title
            // must match; a longer one that begins with "Veltroa" does not count.
            if (name
                && QByteArray(static_cast<const char *>(xcb_get_property_value(name.get())),
                              xcb_get_property_value_length(name.get()))
                    == "Veltroa")
                return children[i];
        }
        return 0;
    }

    // What a window manager sends when the user clicks the window's close button.
    void askToClose(xcb_window_t window) const
    {
        // Zeroed first, so the data words not set below go out as 0.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        // By the ICCCM convention a close request is a WM_PROTOCOLS message with WM_DELETE_WINDOW
        // in the first word and a timestamp in the second. It leaves the decision to the program,
        // whereas destroying the window would not.
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the X server delivers the event to the client that created the
        // window.
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
        // XCB buffers requests; without the flush the message could stay here while the test waits
        // for its effect.
        xcb_flush(m_connection);
    }

private:
    xcb_atom_t atom(const char *name) const
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name),
                                  nullptr),
            &std::free);
        // The intern request passes 0 for "only if it exists", so an unknown name is created, and
        // NONE is left to mean a failed request.
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    xcb_connection_t *m_connection;
};

TEST(CloseToStatusIconProcess, TheUsersCloseEndsTheProgramUnlessKeepingAlertsWithAStatusArea)
{
    test::NotificationBus &bus = test::NotificationBus::instance();
    ASSERT_TRUE(bus.isRunning()) << bus.error().toStdString();
    StatusWatcher watcher;
    ASSERT_TRUE(watcher.isRunning()) << "no StatusNotifierWatcher on the test bus";
    XServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
    // Declared after the X server, so this connection is closed before the server is stopped.
    XWindows windows(x.display());

    for (const bool keepChecking : {false, true}) {
        SCOPED_TRACE(keepChecking ? "keeping alerts" : "not keeping alerts");
        // A new folder for each pass keeps the first run's stored state out of the second;
        // declared before the process, it also outlives it.
        QTemporaryDir profile;
        for (const char *folder : {"home", "data", "config", "cache", "runtime"})
            ASSERT_TRUE(QDir(profile.path()).mkpath(QString::fromLatin1(folder)));
        // The XDG base directory rules require the runtime folder to be accessible to its owner
        // alone, which is mode 0700.
        QFile::setPermissions(profile.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        {
            // This scope closes the database before the program opens the same file. The path lies
            // under the folder passed as XDG_DATA_HOME below.
            host::SystemClock clock;
            host::SqliteKeyValueStore store(profile.filePath(QStringLiteral("data/com.veltroa.app/store.sqlite3")),
                                            clock);
            store.set(QStringLiteral("tarvane:settings"),
                      service::compactJsonText(service::Json{{"keepCheckingAlerts", keepChecking}}));
        }
        // The watcher's log runs on across both passes, so each pass compares with its own
        // starting count.
        const int registeredBefore = watcher.registrations();

        QProcess program;
        // Starts from this process's environment, so whatever is not replaced below is inherited.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), x.display());
        environment.insert(QStringLiteral("HOME"), profile.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), profile.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), profile.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), profile.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), profile.filePath(QStringLiteral("runtime")));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(VELTROA_APP_PATH), {});
        ASSERT_TRUE(program.waitForStarted(10000));
        xcb_window_t window = 0;
        // The condition also stores the window it found, for the close request that follows.
        ASSERT_TRUE(test::waitUntil([&] { return (window = windows.shownWindow()) != 0; }, 20000))
            << "the window never showed";

        windows.askToClose(window);
        if (keepChecking) {
            // Comparing with the count from before the start shows that this run registered an
            // icon; only then are the hidden window and the live process checked.
            ASSERT_TRUE(test::waitUntil([&] { return watcher.registrations() > registeredBefore; }, 20000))
                << "no status icon registered";
            EXPECT_TRUE(test::waitUntil([&] { return windows.shownWindow() == 0; }, 10000)) << "the window stayed";
            EXPECT_EQ(program.state(), QProcess::Running);
            // Having gone to the status icon the program does not end by itself, so it is stopped
            // before its profile is removed.
            program.terminate();
            program.waitForFinished(10000);
        } else {
            EXPECT_TRUE(program.waitForFinished(20000)) << "the program ran on after its window was closed";
            // Exit type and code tell an orderly end from a crash, which would also have stopped
            // the process.
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.exitCode(), 0);
            EXPECT_EQ(watcher.registrations(), registeredBefore);
            // True only when the wait above failed. EXPECT lets the test continue, so the leftover
            // process is killed before it can disturb the next pass.
            if (program.state() != QProcess::NotRunning) {
                program.kill();
                program.waitForFinished(5000);
            }
        }
    }
}

} // namespace
