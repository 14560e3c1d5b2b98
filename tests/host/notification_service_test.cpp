// SPDX-License-Identifier: Apache-2.0
#include "host/notification_service.h"
#include "support/fake_facilities.h"
#include "support/qt_wait.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace veltroa;
using host::NotificationPermission;

namespace {

// The permission state machine, over a backend the test controls.
TEST(NotificationService, PermissionTransitions)
{
    test::FakeNotificationBackend backend;
    host::NotificationService service(backend);
    EXPECT_EQ(service.permission(), NotificationPermission::Default);

    struct Step
    {
        const char *answer;
        NotificationPermission after;
    };
    // The order matters, as one service goes through all the steps: the third shows that a refusal
    // can return to Default, and the last leaves the permission granted for the check after the
    // loop.
    const Step steps[] = {{"prompt", NotificationPermission::Default},
                          {"denied", NotificationPermission::Denied},
                          {"prompt-with-rationale", NotificationPermission::Default},
                          {"granted", NotificationPermission::Granted}};
    for (const Step &step : steps) {
        backend.requestAnswer = QString::fromUtf8(step.answer);
        // Starts empty on each pass, so the wait below ends on this step's answer and not on the
        // previous one.
        QString received;
        service.requestPermission(&service, [&](const QString &answer) { received = answer; });
        ASSERT_TRUE(test::waitUntil([&] { return !received.isEmpty(); }));
        EXPECT_EQ(received, QString::fromUtf8(step.answer));
        EXPECT_EQ(service.permission(), step.after) << step.answer;
    }

    // Once granted, the platform is not asked again.
    std::optional<std::optional<bool>> granted;
    // The outer optional tells whether the callback has run; the inner one is the answer itself,
    // where no value means undecided.
    service.isPermissionGranted(&service, [&](std::optional<bool> answer) { granted = answer; });
    ASSERT_TRUE(test::waitUntil([&] { return granted.has_value(); }));
    EXPECT_EQ(*granted, std::optional<bool>(true));
    // Still 0, so the answer came from the state the service keeps.
    EXPECT_EQ(backend.queries, 0);
}

TEST(NotificationService, UndecidedAsksThePlatformAndNoAnswerStaysDefault)
{
    test::FakeNotificationBackend backend;
    host::NotificationService service(backend);
    backend.grantedAnswer = std::nullopt;
    service.refreshPermission();
    ASSERT_TRUE(test::waitUntil([&] { return backend.queries == 1; }));
    // The count rises when the question is asked, not when its answer is handled. Without draining
    // the events, Default could pass merely because the answer was still on its way.
    test::drainEvents();
    EXPECT_EQ(service.permission(), NotificationPermission::Default);

    backend.grantedAnswer = false;
    service.refreshPermission();
    ASSERT_TRUE(test::waitUntil([&] { return service.permission() == NotificationPermission::Denied; }));
    // The first refresh settled nothing, so the second one had to ask again.
    EXPECT_EQ(backend.queries, 2);
}

// A notification server on its own connection to the real session bus.
class TestNotificationServer final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit TestNotificationServer(QStringList capabilities)
        : m_capabilities(std::move(capabilities))
    {
    }

    QList<std::pair<QString, QString>> received;

public Q_SLOTS:
    QStringList GetCapabilities() { return m_capabilities; }
    // The parameter types and their order form the D-Bus signature, so changing one would stop
    // callers from matching this method. Only the summary and body are recorded.
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        received.append({summary, body});
        // Counted after the append, so the first notification gets id 1, not 0.
        return uint(received.size());
    }

private:
    QStringList m_capabilities;
};

class DBusNotificationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here leaves out the test body, but TearDown still runs, with no connection
        // made.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
    }

    void serve(const QStringList &capabilities)
    {
        m_server = std::make_unique<TestNotificationServer>(capabilities);
        // Qt hands back the existing connection when a name is already in use, so TearDown must
        // disconnect this name before a later call can get a new one.
        m_connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notification-server")));
        // The object is registered before the service name, so whoever sees the name appear can
        // already call it.
        ASSERT_TRUE(m_connection->registerObject(QStringLiteral("/org/freedesktop/Notifications"), m_server.get(),
                                                 QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_connection->registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    void TearDown() override
    {
        // Empty when the test never served, and also after a test has cleaned up by hand and reset
        // the pointer.
        if (m_connection) {
            m_connection->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            QDBusConnection::disconnectFromBus(QStringLiteral("notification-server"));
        }
    }

    std::unique_ptr<TestNotificationServer> m_server;
    std::unique_ptr<QDBusConnection> m_connection;
    host::DBusNotificationBackend backend{QStringLiteral("Veltroa")};
};

// Never calls `serve`, so it expects a session bus on which no other program provides
// notifications.
TEST_F(DBusNotificationTest, WithoutAServerPermissionIsRefusedAndNotifyCarriesOn)
{
    host::NotificationService service(backend);
    service.refreshPermission();
    ASSERT_TRUE(test::waitUntil([&] { return service.permission() == NotificationPermission::Denied; }));
    // There is no result to check: the test passes if the call returns and handling the pending
    // events does no harm.
    service.notify(QStringLiteral("AAPL"), QStringLiteral("above 150"));
    test::drainEvents();
}

TEST_F(DBusNotificationTest, ServerReceivesTitleAndBodyAsPlainText)
{
    // A server that announces "body-markup" would interpret the angle brackets, so the body must
    // arrive escaped; a plain server must get it untouched.
    for (const bool markup : {false, true}) {
        serve(markup ? QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
                     : QStringList{QStringLiteral("body")});
        // The service is new on each pass but the backend is shared, so capabilities learned from
        // the first server must not be applied to the second.
        host::NotificationService service(backend);
        service.refreshPermission();
        ASSERT_TRUE(test::waitUntil([&] { return service.permission() == NotificationPermission::Granted; }));
        service.notify(QStringLiteral("AAPL crossed 150"), QStringLiteral("Price <b>151</b> & rising"));
        ASSERT_TRUE(test::waitUntil([&] { return !m_server->received.isEmpty(); }));
        EXPECT_EQ(m_server->received.first().first, u"AAPL crossed 150");
        EXPECT_EQ(m_server->received.first().second,
                  markup ? u"Price &lt;b&gt;151&lt;/b&gt; &amp; rising" : u"Price <b>151</b> & rising");
        // Gives up the bus name and connection now, so the next pass can register its own server
        // under the same names.
        TearDown();
        m_connection.reset();
    }
}

} // namespace

#include "notification_service_test.moc"
