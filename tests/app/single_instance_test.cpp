// SPDX-License-Identifier: Apache-2.0
// One window per profile, through a private session bus and the real program as the second copy.
#include "app/main_window.h"
#include "app/single_instance.h"
#include "host/host_config.h"
#include "support/qt_wait.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace veltroa;
using app::SingleInstance;

namespace {

// A session bus of our own: no service can be started on it, so the program meets no keyring
// and no notification server, and nothing outlives the test.
class PrivateBus
{
public:
    // Writes a configuration, starts a daemon with it and reads back the address it prints. Any
    // failure on the way leaves the address empty, which SetUp reports.
    PrivateBus()
    {
        const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // No service folder is listed, so the daemon knows nothing it could start on demand. The
        // policy lets any peer own any name and send to any other.
        file.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>)");
        // Closing flushes the text to disk before the daemon reads it.
        file.close();
        // Without forking, the daemon stays the direct child that the destructor can terminate. It
        // prints its address on standard output.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(5000))
            m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }
    ~PrivateBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }

    QString address() const { return m_address; }
    // The name identifies the connection within this process. Qt returns the existing connection
    // for a name already in use, so each test picks its own; a repeated one could lead to the bus
    // of an earlier test.
    QDBusConnection connect(const QString &name) const { return QDBusConnection::connectToBus(m_address, name); }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
};

class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start"; }

    // The real program with the given data home, offscreen, on our bus.
    void start(QProcess &process, const QString &dataHome, const QString &busAddress, const QStringList &extra = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Each extra is split at its first equals sign: "DESKTOP_STARTUP_ID=menu_TIME42" sets
        // DESKTOP_STARTUP_ID to "menu_TIME42", and later equals signs stay in the value.
        for (const QString &pair : extra)
            environment.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(VELTROA_APP_PATH), {});
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    static void stop(QProcess &process)
    {
        process.terminate();
        // A copy that ignores the request for ten seconds is killed, so it cannot run on beside
        // later tests.
        if (!process.waitForFinished(10000))
            process.kill();
    }

    // Must name the same folder the program derives from XDG_DATA_HOME, because the instance made
    // in the test and the started copy meet only if their profiles agree.
    QString profile(const QString &dataHome) const { return dataHome + QStringLiteral("/com.veltroa.app"); }

    PrivateBus bus;
    QTemporaryDir home;
};

TEST_F(SingleInstanceTest, ASecondCopyForTheSameProfileRaisesTheFirstWindowAndEnds)
{
    const QString dataHome = home.filePath(QStringLiteral("data"));
    QDBusConnection connection = bus.connect(QStringLiteral("first"));
    // The first copy is an object in this process, so its signal and its window can be observed
    // directly.
    SingleInstance first(profile(dataHome), connection);
    ASSERT_EQ(first.role(), SingleInstance::Role::Primary);
    app::MainWindow window(host::buildHostConfig().window, new QWidget);
    // Starts minimized so that being brought to the front leaves a visible difference to check at
    // the end.
    window.showMinimized();
    QObject::connect(&first, &SingleInstance::activated, &window, &app::MainWindow::bringToFront);
    QSignalSpy activated(&first, &SingleInstance::activated);

    // Named differently, the same folder is the same profile.
    QProcess second;
    start(second, dataHome + QStringLiteral("/../data/"), bus.address(),
          {QStringLiteral("DESKTOP_STARTUP_ID=menu_TIME42")});
    // Polled instead of blocking on the process: the first instance needs this thread's event loop
    // to receive the second copy's request.
    ASSERT_TRUE(test::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 30'000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_EQ(activated.count(), 1);
    // The startup id from the second copy's environment must arrive with the request under this
    // key, so that the first window can be raised on behalf of that launch.
    EXPECT_EQ(activated.first().first().toMap().value(QStringLiteral("desktop-startup-id")).toString(), u"menu_TIME42");
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(SingleInstanceTest, ACopyForAnotherProfileRunsBesideTheFirst)
{
    QDBusConnection connection = bus.connect(QStringLiteral("watcher"));
    SingleInstance first(profile(home.filePath(QStringLiteral("one"))), connection);
    ASSERT_EQ(first.role(), SingleInstance::Role::Primary);
    QSignalSpy activated(&first, &SingleInstance::activated);

    const QString other = home.filePath(QStringLiteral("two"));
    QProcess second;
    start(second, other, bus.address());
    // The bus name is computed from the profile folder, so the test can work out which name the
    // started copy should own.
    const QString otherName = SingleInstance::busName(profile(other));
    EXPECT_NE(otherName, SingleInstance::busName(profile(home.filePath(QStringLiteral("one")))));
    // It owns the other profile's name, so it is the running copy of that profile.
    EXPECT_TRUE(
        test::waitUntil([&] { return connection.interface()->isServiceRegistered(otherName).value(); }, 30'000));
    // A copy that had handed over would have ended and caused an activation; this one does
    // neither.
    EXPECT_EQ(second.state(), QProcess::Running);
    EXPECT_EQ(activated.count(), 0);
    stop(second);
}

TEST_F(SingleInstanceTest, WithoutASessionBusEveryCopyRuns)
{
    // Nothing listens at this path, so the connection fails and the instance has no bus on which
    // to look for others.
    const QString nowhere = u"unix:path=" + home.filePath(QStringLiteral("no-bus"));
    SingleInstance alone(profile(home.path()), QDBusConnection::connectToBus(nowhere, QStringLiteral("nowhere")));
    EXPECT_EQ(alone.role(), SingleInstance::Role::Alone);

    QProcess first, second;
    // Both copies get the same data home, so with a bus the second would have handed over. When
    // all is well the wait below lasts its full three seconds.
    start(first, home.path(), nowhere);
    start(second, home.path(), nowhere);
    // Neither ends by itself: there is nobody to hand over to.
    EXPECT_FALSE(test::waitUntil(
        [&] { return first.state() != QProcess::Running || second.state() != QProcess::Running; }, 3000));
    stop(first);
    stop(second);
}

} // namespace
