// SPDX-License-Identifier: Apache-2.0
// Runs against the real Secret Service when the session has one (CI starts gnome-keyring inside
// dbus-run-session and sets VELTROA_REQUIRE_SECRET_SERVICE=1 so that a silent fallback fails).
#include "host/secret_store.h"
#include "support/qt_wait.h"

#include <QObject>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdlib>

using veltroa::host::BoundSecret;
using veltroa::host::SecretStore;
using veltroa::host::SystemSecretStore;

namespace {

bool secretServiceRequired()
{
    const char *value = std::getenv("VELTROA_REQUIRE_SECRET_SERVICE");
    return value && std::string(value) == "1";
}

// Looks `key` up and waits for the answer.
std::optional<BoundSecret> lookedUp(SecretStore &store, const QString &key)
{
    std::optional<std::optional<BoundSecret>> answer;
    QObject context;
    store.lookup(key, &context, [&](std::optional<BoundSecret> found) { answer = std::move(found); });
    EXPECT_TRUE(veltroa::test::waitUntil([&] { return answer.has_value(); }, 30000)) << "no answer";
    return answer.value_or(std::nullopt);
}

TEST(SystemSecretStore, KeepsTheTokenWithItsOriginInTheSecretService)
{
    const QString key = QStringLiteral("test:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString profile = QStringLiteral("/profiles/") + key;
    const BoundSecret local{QStringLiteral("token-123"), QStringLiteral("http://localhost:3000")};
    {
        SystemSecretStore store(profile);
        store.store(key, local);
        // Written through: this run knows it at once, without asking the service.
        EXPECT_TRUE(store.isKnown(key));
        EXPECT_EQ(store.current(key), local);
    } // the end lets the queued write reach the service

    // A second instance (as after a restart) asks the service, without waiting for it.
    SystemSecretStore restarted(profile);
    EXPECT_FALSE(restarted.isKnown(key));
    EXPECT_EQ(restarted.current(key), std::nullopt);
    bool answered = false;
    QObject context;
    restarted.lookup(key, &context, [&](std::optional<BoundSecret>) { answered = true; });
    EXPECT_FALSE(answered) << "the lookup waited for the Secret Service";
    const auto found = lookedUp(restarted, key);
    if (restarted.usesMemory()) {
        if (secretServiceRequired())
            FAIL() << "no Secret Service answered";
        GTEST_SKIP() << "no Secret Service in this session";
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(found, local);
    EXPECT_TRUE(restarted.isKnown(key));
    {
        // Another profile on the same keyring sees nothing of it.
        SystemSecretStore other(QStringLiteral("/profiles/other"));
        EXPECT_EQ(lookedUp(other, key), std::nullopt);
    }

    // Writes reach the service in the order made.
    const BoundSecret remote{QStringLiteral("token-456"), QStringLiteral("https://veltroa.app")};
    {
        SystemSecretStore store(profile);
        store.remove(key);
        store.store(key, local);
        store.remove(key);
        store.store(key, remote);
    }
    {
        SystemSecretStore store(profile);
        EXPECT_EQ(lookedUp(store, key), remote);
        store.remove(key);
        store.remove(key); // removing an absent secret is fine
        EXPECT_EQ(lookedUp(store, key), std::nullopt);
    }
    SystemSecretStore removed(profile);
    EXPECT_EQ(lookedUp(removed, key), std::nullopt);
    EXPECT_FALSE(removed.usesMemory());
}

TEST(SystemSecretStore, AHeldStoreAsksNothingUntilReleasedAndKeepsItsWrites)
{
    const QString key = QStringLiteral("test:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString profile = QStringLiteral("/profiles/") + key;
    const BoundSecret token{QStringLiteral("token-789"), QStringLiteral("http://localhost:3000")};
    {
        SystemSecretStore held(profile, SystemSecretStore::Start::Held);
        bool answered = false;
        QObject context;
        held.lookup(key, &context, [&](std::optional<BoundSecret>) { answered = true; });
        EXPECT_FALSE(veltroa::test::waitUntil([&] { return answered; }, 300)) << "asked while held";
        held.release();
        EXPECT_TRUE(veltroa::test::waitUntil([&] { return answered; }, 30000));
    }
    {
        // Never released: the write still reaches the service when the store ends.
        SystemSecretStore held(profile, SystemSecretStore::Start::Held);
        held.store(key, token);
    }
    SystemSecretStore store(profile);
    const auto found = lookedUp(store, key);
    if (store.usesMemory()) {
        if (secretServiceRequired())
            FAIL() << "no Secret Service answered";
        GTEST_SKIP() << "no Secret Service in this session";
    }
    EXPECT_EQ(found, token);
    store.remove(key);
}

TEST(SystemSecretStore, WithoutASecretServiceKeepsSecretsInMemoryForTheRun)
{
    if (!std::getenv("VELTROA_NO_SECRET_SERVICE"))
        GTEST_SKIP() << "runs in its own process with no session bus";
    const QString key = QStringLiteral("tarvane:token");
    const BoundSecret token{QStringLiteral("abc"), QStringLiteral("http://localhost:3000")};
    SystemSecretStore store(QStringLiteral("/profiles/test"));
    EXPECT_EQ(lookedUp(store, key), std::nullopt);
    EXPECT_TRUE(store.usesMemory());
    store.store(key, token);
    EXPECT_EQ(lookedUp(store, key), token);
    store.remove(key);
    EXPECT_EQ(lookedUp(store, key), std::nullopt);
    // Nothing of it outlives the run.
    SystemSecretStore next(QStringLiteral("/profiles/test"));
    store.store(key, token);
    EXPECT_EQ(lookedUp(next, key), std::nullopt);
}

} // namespace
