// SPDX-License-Identifier: Apache-2.0
#include "support/memory_store.h"

namespace veltroa::test {

// Keeps values in a map and tests `refuses` before anything else, so a refused call throws
// StoreError and leaves both the map and the write count as they were. An absent key reads as
// nullopt, unlike a stored empty string.
std::optional<QString> MemoryStore::get(const QString &key)
{
    if (refuses)
        throw host::StoreError("store refuses reads");
    const auto it = values.constFind(key);
    if (it == values.constEnd())
        return std::nullopt;
    return *it;
}

void MemoryStore::set(const QString &key, const QString &value)
{
    if (refuses)
        throw host::StoreError("store refuses writes");
    ++writes;
    values.insert(key, value);
}

void MemoryStore::remove(const QString &key)
{
    if (refuses)
        throw host::StoreError("store refuses writes");
    // Counts calls rather than changes: removing an absent key counts too.
    ++writes;
    values.remove(key);
}

} // namespace veltroa::test
