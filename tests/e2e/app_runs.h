// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/facilities.h"
#include "host/http_client.h"
#include "host/image_loader.h"
#include "host/key_value_store.h"
#include "host/notification_service.h"
#include "host/secret_store.h"
#include "support/fake_facilities.h"
#include "support/manual_clock.h"
#include "support/memory_store.h"

#include <QDateTime>
#include <QFileInfo>

namespace veltroa::test {

// One run of the application against the stand-in service at `origin`, kept in memory: settings
// that point at the service, no Secret Service, a clock that starts now and moves only when told,
// pictures from the service, and the notification backend given (a recording fake by default).
struct MemoryRun
{
    explicit MemoryRun(const QString &origin, host::NotificationBackend *backend = nullptr)
        : http(host::HttpAllowList({origin}))
        , notifications(backend ? *backend : fakeNotifications)
        , clock(QDateTime::currentMSecsSinceEpoch())
        , images(http, host::HttpAllowList({origin}))
    {
        store.values.insert(QStringLiteral("tarvane:settings"),
                            QStringLiteral(R"({"apiBase":"%1","refreshSeconds":30})").arg(origin));
    }

    FakeUrlOpener opener;
    host::NetworkHttpClient http;
    FakeNotificationBackend fakeNotifications;
    host::NotificationService notifications;
    MemoryStore store;
    host::MemorySecretStore secrets;
    ManualClock clock;
    host::NetworkImageLoader images;
    host::Facilities facilities{opener, http, notifications, store, secrets, clock, &images};
};

// One run of the application with its own store connection and Secret Service client, over the
// same file and keyring as every other run: what a restart keeps, it keeps.
struct StoredRun
{
    StoredRun(const QString &storePath, const QString &origin)
        : store(storePath)
        , http(host::HttpAllowList({origin}))
        , secrets(QFileInfo(storePath).absolutePath())
    {
    }

    FakeUrlOpener opener;
    host::SqliteKeyValueStore store;
    host::NetworkHttpClient http;
    FakeNotificationBackend notificationBackend;
    host::NotificationService notifications{notificationBackend};
    host::SystemSecretStore secrets;
    ManualClock clock;
    host::Facilities facilities{opener, http, notifications, store, secrets, clock};
};

} // namespace veltroa::test
