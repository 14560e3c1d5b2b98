// SPDX-License-Identifier: Apache-2.0
#include "views/common/user_changes.h"

#include "state/account_session.h"

#include <memory>
#include <optional>

namespace veltroa::views {

// Compares user records field by field and uses that to turn the session's general change signal
// into one for user changes only. The last user seen lives as long as the connection.
bool sameUser(const std::optional<service::UserAccount> &a, const std::optional<service::UserAccount> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Both are set or both empty by now, so testing one is enough before dereferencing.
    return !a || (a->email == b->email && a->name == b->name && a->raw == b->raw);
}

void onUserChanged(state::AccountSession &session, QObject *receiver, std::function<void()> changed)
{
    auto last = std::make_shared<std::optional<service::UserAccount>>(session.user());
    QObject::connect(&session, &state::AccountSession::changed, receiver,
                     [&session, last, changed = std::move(changed)] {
                         if (sameUser(*last, session.user()))
                             return;
                         *last = session.user();
                         // The new user is already stored, so a signal raised from within the
                         // callback does not run it again for the same user.
                         changed();
                     });
}

} // namespace veltroa::views
