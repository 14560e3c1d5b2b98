// SPDX-License-Identifier: Apache-2.0
#include "support/notification_bus.h"

#include "support/qt_wait.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>

#include <csignal>

#include <sys/prctl.h>

namespace veltroa::test {

namespace {

// Runs a private dbus-daemon and a dbusmock server as child processes and steers the server
// through its mock interface. The constructor's order is fixed: configuration file, daemon, bus
// address in the environment, server, capabilities. A step found to have failed leaves its reason
// in m_error and skips the rest. Afterwards the public methods each make a blocking call through
// callMock().
const QString kServer = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");

// A bus that starts no service on demand, so no real notification daemon can take the name.
constexpr char kConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

void endWithParent(QProcess &process)
{
    // The modifier runs in the child before the program is executed, so it must be set before
    // start(). The kernel then sends SIGTERM when the parent thread dies, which covers a crash
    // where no destructor runs.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void end(QProcess &process)
{
    // A process that never started counts as not running, so this also suits a constructor that
    // gave up early. A stuck child costs up to 5 seconds before the kill and up to 5 after it.
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QDBusMessage callMock(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kServer, kPath, kMock, method);
    call.setArguments(arguments);
    // Blocks until the reply or a timeout. Failure comes back as an error message, not an
    // exception, and only notifications() looks at it.
    return QDBusConnection::sessionBus().call(call);
}

NotificationBus *g_instance = nullptr;

} // namespace

NotificationBus &NotificationBus::instance()
{
    if (!g_instance) {
        g_instance = new NotificationBus;
        // Stops both processes while the application still exists.
        qAddPostRoutine([] {
            delete g_instance;
            g_instance = nullptr;
        });
    }
    return *g_instance;
}

NotificationBus::NotificationBus()
{
    QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the bus configuration");
        return;
    }
    // The temporary directory replaces %1, so the bus socket is created there.
    config.write(QString::fromUtf8(kConfig).arg(m_dir.path()).toUtf8());
    config.close();

    endWithParent(m_daemon);
    m_daemon.start(
        QStringLiteral("dbus-daemon"),
        {QStringLiteral("--nofork"), QStringLiteral("--print-address"), u"--config-file=" + config.fileName()});
    QByteArray address;
    // The daemon prints its address as one line, which may arrive in pieces. Reading stops at the
    // newline, or when 10 seconds bring no data or the daemon exits.
    while (!address.endsWith('\n') && m_daemon.waitForReadyRead(10000))
        address += m_daemon.readLine();
    if (address.trimmed().isEmpty()) {
        m_error = u"dbus-daemon did not start: " + m_daemon.errorString();
        return;
    }
    // Must precede the first use of sessionBus(), since Qt keeps the connection it makes then. The
    // server started below inherits the variable and so joins the same bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.trimmed());

    // The interpreter that has dbusmock: Debian's, not whatever comes first on the path.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                             : QStringLiteral("python3");
    endWithParent(m_server);
    // Its log of calls is read through its mock interface, not from its output.
    m_server.setStandardOutputFile(QProcess::nullDevice());
    // Python's errors, such as a missing module, show up in the test output.
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.start(python,
                   {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                    QStringLiteral("notification_daemon")});
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    // The interface is null when there is no bus connection. The wait also ends as soon as the
    // server process exits, instead of using up the 15 seconds, so the state is tested once more
    // to tell that from success.
    if (!bus
        || !waitUntil(
            [&] { return bus->isServiceRegistered(kServer).value() || m_server.state() == QProcess::NotRunning; },
            15000)
        || m_server.state() == QProcess::NotRunning) {
        m_error = QStringLiteral("the notification server (python3 -m dbusmock) did not start");
        return;
    }
    setCapabilities({QStringLiteral("body"), QStringLiteral("actions")});
}

NotificationBus::~NotificationBus()
{
    stop();
}

void NotificationBus::stop()
{
    // The server ends before the bus it is connected to. When the destructor calls this, m_dir
    // still exists, as members are destroyed only afterwards.
    end(m_server);
    end(m_daemon);
}

void NotificationBus::setCapabilities(const QStringList &capabilities)
{
    QStringList quoted;
    for (const QString &capability : capabilities)
        quoted.append(u'\'' + capability + u'\'');
    // The last argument is Python code that the mock runs as the method's body: body and actions
    // give ret = ['body', 'actions']. The names are put in quotes without escaping, so they must
    // not contain a quote or backslash. The signature "as" makes the answer an array of strings.
    callMock(QStringLiteral("AddMethod"),
             {kServer, QStringLiteral("GetCapabilities"), QString(), QStringLiteral("as"),
              QString(u"ret = [" + quoted.join(u", ") + u']')});
}

QList<NotificationBus::Notification> NotificationBus::notifications() const
{
    QList<Notification> received;
    const QDBusMessage reply = callMock(QStringLiteral("GetMethodCalls"), {QStringLiteral("Notify")});
    // A failed call gives an empty list, the same as no notifications.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return received;
    // Each entry is a structure of a time and the call's argument list, which Qt leaves to be
    // unpacked by hand, in exactly this order.
    const QDBusArgument calls = reply.arguments().constFirst().value<QDBusArgument>();
    calls.beginArray();
    while (!calls.atEnd()) {
        quint64 time = 0;
        QVariantList arguments;
        calls.beginStructure();
        calls >> time >> arguments;
        calls.endStructure();
        Notification notification;
        // Notify passes the application name, replaced id, icon, summary, body and actions in that
        // order, hence the indexes 0, 3, 4 and 5. A shorter call is still listed, with empty
        // texts, so later ids do not shift.
        if (arguments.size() >= 6) {
            notification.appName = arguments[0].toString();
            notification.summary = arguments[3].toString();
            notification.body = arguments[4].toString();
            notification.actions = arguments[5].toStringList();
        }
        // The id is derived from the position: the third call gets 2 + 1 = 3.
        notification.id = uint(received.size() + 1);
        received.append(notification);
    }
    calls.endArray();
    return received;
}

void NotificationBus::invokeAction(uint id, const QString &actionKey)
{
    // The signal carries an unsigned id and a string, "us". Both travel in one nested list,
    // because the mock takes the signal's arguments as a single parameter.
    callMock(QStringLiteral("EmitSignal"),
             {kServer, QStringLiteral("ActionInvoked"), QStringLiteral("us"), QVariant(QVariantList{id, actionKey})});
}

} // namespace veltroa::test
