// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "alerts/alert_engine.h"
#include "service/service_client.h"
#include "state/account_session.h"
#include "state/persisted_state.h"
#include "state/price_store.h"
#include "support/fake_facilities.h"
#include "views/common/view_context.h"

namespace veltroa::test {

// Everything a view is handed, over fake facilities, with a real alert engine.
struct ViewHarness
{
    // Builds the objects a view needs on one shared set of fakes. Members are constructed in the
    // order declared and each takes earlier ones as arguments, so the fakes must stay first and
    // the context last. Destruction runs in reverse, so the engine goes before the prices and
    // fakes it was given.
    FakeFacilities fakes;
    state::StoredRequestEnvironment environment{fakes.store, fakes.secrets};
    service::ServiceClient service{fakes.http, environment};
    state::AccountSession session{service, fakes.store, fakes.secrets, fakes.clock};
    state::PriceStore prices{service, fakes.clock};
    alerts::AlertEngine engine{prices, fakes.store, fakes.clock, fakes.notifications};
    views::ViewContext context{service, fakes.store, fakes.secrets, fakes.clock, fakes.opener, fakes.notifications,
                               session, prices,      &engine};
};

} // namespace veltroa::test
