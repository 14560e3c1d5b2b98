// SPDX-License-Identifier: Apache-2.0
// The desktop's colour scheme from the settings portal, on the session bus of the test session.
#include "host/colour_scheme.h"
#include "support/qt_wait.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <gtest/gtest.h>

#include <memory>

namespace veltroa::host {
namespace {

const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The part of the portal the application asks: Read wraps its value in a second variant.
class FakePortal final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 0;
    int reads = 0;

    void change(const QString &group, const QString &key, const QVariant &value)
    {
        Q_EMIT SettingChanged(group, key, QDBusVariant(value));
    }

public Q_SLOTS:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        ++reads;
        if (group != kGroup || key != kKey)
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }

Q_SIGNALS:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

class PortalColourSchemeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
    }

    void TearDown() override
    {
        if (!m_portalBus)
            return;
        m_portalBus->unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        m_portalBus->unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        m_portalBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

    void servePortal()
    {
        m_portalBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal")));
        ASSERT_TRUE(m_portalBus->registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(m_portalBus->registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    FakePortal portal;

private:
    std::unique_ptr<QDBusConnection> m_portalBus;
};

// First in this binary, as in the application: the facility starts before anything in the process
// has used QtDBus's own types, which must not keep it from hearing changes.
TEST_F(PortalColourSchemeTest, WithoutAPortalThereIsNoPreferenceUntilOneSaysSo)
{
    PortalColourScheme scheme;
    QList<ColourScheme> told;
    QObject::connect(&scheme, &ColourSchemeSource::changed, [&](ColourScheme s) { told.append(s); });
    // The bus answers that nobody serves the name; the question's watcher goes once it is handled.
    ASSERT_TRUE(test::waitUntil([&] { return scheme.findChildren<QDBusPendingCallWatcher *>().isEmpty(); }));
    EXPECT_EQ(scheme.scheme(), ColourScheme::NoPreference);
    EXPECT_TRUE(told.isEmpty());

    // A portal that starts later is followed from its first change.
    servePortal();
    portal.change(kGroup, kKey, 2u);
    ASSERT_TRUE(test::waitUntil([&] { return scheme.scheme() == ColourScheme::Light; }));
    EXPECT_EQ(told, QList<ColourScheme>{ColourScheme::Light});
    EXPECT_EQ(portal.reads, 0);
}

TEST_F(PortalColourSchemeTest, ReadsAtStartWithoutWaitingThenFollowsChanges)
{
    portal.scheme = 2;
    servePortal();
    PortalColourScheme scheme;
    QList<ColourScheme> told;
    QObject::connect(&scheme, &ColourSchemeSource::changed, [&](ColourScheme s) { told.append(s); });
    // Construction only sends the question: nothing is known until the answer comes in.
    EXPECT_EQ(scheme.scheme(), ColourScheme::NoPreference);
    ASSERT_TRUE(test::waitUntil([&] { return scheme.scheme() == ColourScheme::Light; }));
    EXPECT_EQ(portal.reads, 1);

    // Another setting, or another group's color-scheme, is not ours.
    portal.change(kGroup, QStringLiteral("contrast"), 1u);
    portal.change(QStringLiteral("org.gnome.desktop.interface"), kKey, 1u);
    portal.change(kGroup, kKey, 1u);
    ASSERT_TRUE(test::waitUntil([&] { return scheme.scheme() == ColourScheme::Dark; }));
    portal.change(kGroup, kKey, 0u);
    ASSERT_TRUE(test::waitUntil([&] { return scheme.scheme() == ColourScheme::NoPreference; }));
    EXPECT_EQ(told, (QList<ColourScheme>{ColourScheme::Light, ColourScheme::Dark, ColourScheme::NoPreference}));
}

TEST(ColourSchemeValue, PortalNumbersAndAnythingElse)
{
    const struct
    {
        QVariant value;
        ColourScheme expected;
    } cases[] = {
        {QVariant(0u), ColourScheme::NoPreference},
        {QVariant(1u), ColourScheme::Dark},
        {QVariant(2u), ColourScheme::Light},
        {QVariant(3u), ColourScheme::NoPreference},
        {QVariant(2), ColourScheme::Light},
        {QVariant::fromValue(QDBusVariant(1u)), ColourScheme::Dark},
        {QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(2u)))), ColourScheme::Light},
        {QVariant(QStringLiteral("2")), ColourScheme::NoPreference},
        {QVariant(QStringLiteral("dark")), ColourScheme::NoPreference},
        {QVariant(), ColourScheme::NoPreference},
    };
    for (const auto &c : cases)
        EXPECT_EQ(colourSchemeFromPortal(c.value), c.expected) << c.value.typeName();
}

} // namespace
} // namespace veltroa::host

#include "colour_scheme_test.moc"
