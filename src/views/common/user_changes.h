#pragma once

#include <QObject>

#include <functional>

namespace veltroa::state {
class AccountSession;
}

namespace veltroa::views {

// Runs `changed` while `receiver` exists whenever the signed-in user changes: signing in, signing
// out, or the session replacing its user record with a different one. The end of the start-up
// check alone, which leaves the same user in place, does not count.
void onUserChanged(state::AccountSession &session, QObject *receiver, std::function<void()> changed);

} // namespace veltroa::views
