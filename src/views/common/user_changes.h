// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/records.h"

#include <QObject>

#include <functional>
#include <optional>

namespace veltroa::state {
class AccountSession;
}

namespace veltroa::views {

// The same user, or both signed out.
bool sameUser(const std::optional<service::UserAccount> &a, const std::optional<service::UserAccount> &b);

// Runs `changed` while `receiver` exists whenever the signed-in user changes: signing in, signing
// out, or the session replacing its user record with a different one. The end of the start-up
// check alone, which leaves the same user in place, does not count.
void onUserChanged(state::AccountSession &session, QObject *receiver, std::function<void()> changed);

} // namespace veltroa::views
