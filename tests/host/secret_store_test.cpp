// Runs against the real Secret Service when the session has one (CI starts gnome-keyring inside
// dbus-run-session and sets VELTROA_REQUIRE_SECRET_SERVICE=1 so that a silent fallback fails).
#include "host/secret_store.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <cstdlib>

using veltroa::host::SystemSecretStore;

namespace {

bool secretServiceRequired()
{
    const char *value = std::getenv("VELTROA_REQUIRE_SECRET_SERVICE");
    return value && std::string(value) == "1";
}

TEST(SystemSecretStore, KeepsTheTokenInTheSecretService)
{
    const QString key = QStringLiteral("test:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString profile = QStringLiteral("/profiles/") + key;
    SystemSecretStore store(profile);
    store.store(key, QStringLiteral("token-123"));
    if (store.usesMemory()) {
        if (secretServiceRequired())
            FAIL() << "no Secret Service answered";
        GTEST_SKIP() << "no Secret Service in this session";
    }
    // A second instance (as after a restart) reads it back from the service, not from memory.
    SystemSecretStore restarted(profile);
    // Another profile on the same keyring sees nothing of it.
    EXPECT_EQ(SystemSecretStore(QStringLiteral("/profiles/other")).lookup(key), std::nullopt);
    EXPECT_EQ(restarted.lookup(key), QStringLiteral("token-123"));
    store.store(key, QStringLiteral("token-456"));
    EXPECT_EQ(restarted.lookup(key), QStringLiteral("token-456"));
    restarted.remove(key);
    EXPECT_EQ(store.lookup(key), std::nullopt);
    restarted.remove(key); // removing an absent secret is fine
    EXPECT_FALSE(restarted.usesMemory());
}

TEST(SystemSecretStore, WithoutASecretServiceKeepsSecretsInMemoryForTheRun)
{
    if (!std::getenv("VELTROA_NO_SECRET_SERVICE"))
        GTEST_SKIP() << "runs in its own process with no session bus";
    SystemSecretStore store(QStringLiteral("/profiles/test"));
    EXPECT_EQ(store.lookup(QStringLiteral("tarvane:token")), std::nullopt);
    store.store(QStringLiteral("tarvane:token"), QStringLiteral("abc"));
    EXPECT_TRUE(store.usesMemory());
    EXPECT_EQ(store.lookup(QStringLiteral("tarvane:token")), QStringLiteral("abc"));
    store.remove(QStringLiteral("tarvane:token"));
    EXPECT_EQ(store.lookup(QStringLiteral("tarvane:token")), std::nullopt);
    // Nothing of it outlives the run.
    SystemSecretStore next(QStringLiteral("/profiles/test"));
    store.store(QStringLiteral("tarvane:token"), QStringLiteral("abc"));
    EXPECT_EQ(next.lookup(QStringLiteral("tarvane:token")), std::nullopt);
}

} // namespace
