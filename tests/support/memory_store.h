// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/key_value_store.h"

#include <QMap>

namespace veltroa::test {

// An in-memory KeyValueStore that can be told to refuse every access.
class MemoryStore final : public host::KeyValueStore
{
public:
    std::optional<QString> get(const QString &key) override;
    void set(const QString &key, const QString &value) override;
    void remove(const QString &key) override;
    host::StoreStatus status() const override { return storeStatus; }

    bool refuses = false;
    QMap<QString, QString> values;
    int writes = 0;
    host::StoreStatus storeStatus;
};

} // namespace veltroa::test
