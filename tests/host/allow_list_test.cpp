// SPDX-License-Identifier: Apache-2.0
#include "host/http_client.h"
#include "host/host_config.h"
#include "host/url_opener.h"

#include <gtest/gtest.h>

using namespace veltroa::host;

namespace {

// Checks three rules about where a URL may go, without sending a request or opening a link: which
// origins the HTTP client may reach, which schemes may be handed to the URL opener, and which
// clicks open a link externally. The HTTP rule is tested against the origins of the real host
// configuration, so a change to that configuration can fail these cases. Each HTTP case runs as
// its own parameterised test, while the other two rules loop over a table inside one test. No
// state is shared between cases.
HttpAllowList standardHttp()
{
    return HttpAllowList(buildHostConfig().httpOrigins);
}

struct HttpCase
{
    const char *url;
    const char *refusal; // nullptr when allowed
};

// Empty on purpose: it only ties HttpCase to TEST_P, which needs a fixture class carrying the
// parameter type.
class HttpAllowListTest : public ::testing::TestWithParam<HttpCase>
{
};

TEST_P(HttpAllowListTest, AdmitsOnlyTheTwoOrigins)
{
    const HttpCase &c = GetParam();
    const auto refusal = standardHttp().refusal(QString::fromUtf8(c.url));
    // The message may dereference the optional because it is evaluated only when the expectation
    // fails, that is, when a refusal exists. In the other branch, a URL wrongly admitted becomes
    // an empty string and fails the comparison.
    if (!c.refusal)
        EXPECT_FALSE(refusal.has_value()) << refusal->toStdString();
    else
        EXPECT_EQ(refusal.value_or(QString()).toStdString(), c.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpAllowListTest,
    ::testing::Values(HttpCase{"https://veltroa.app/api/quote?symbol=AAPL", nullptr},
                      HttpCase{"https://veltroa.app:443/api/search?q=a%20b", nullptr},
                      HttpCase{"http://veltroa.app/api/quote?symbol=AAPL",
                               "url not allowed on the configured scope: http://veltroa.app/api/quote?symbol=AAPL"},
                      HttpCase{"https://veltroa.app:8443/api/quote",
                               "url not allowed on the configured scope: https://veltroa.app:8443/api/quote"},
                      HttpCase{"https://api.veltroa.app/x",
                               "url not allowed on the configured scope: https://api.veltroa.app/x"},
                      HttpCase{"http://localhost:3000/api/movers?kind=gainers", nullptr},
                      HttpCase{"https://localhost:3000/api/movers",
                               "url not allowed on the configured scope: https://localhost:3000/api/movers"},
                      HttpCase{"http://127.0.0.1:3000/api/movers",
                               "url not allowed on the configured scope: http://127.0.0.1:3000/api/movers"},
                      HttpCase{"http://localhost:3001/api/movers",
                               "url not allowed on the configured scope: http://localhost:3001/api/movers"},
                      HttpCase{"ftp://veltroa.app/file", "scheme ftp not supported"},
                      HttpCase{"/api/quote", "invalid url: /api/quote"}));

TEST(OpenerAllowList, AdmitsTheFourSchemes)
{
    const OpenerAllowList list = OpenerAllowList::standard();
    for (const char *url : {"https://example.com/a", "http://example.com", "mailto:a@example.com", "tel:+15551234"})
        EXPECT_TRUE(list.allows(QUrl(QString::fromUtf8(url)))) << url;
    // The last entry has no scheme at all, so it must be refused as well.
    for (const char *url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com", "relative/path"})
        EXPECT_FALSE(list.allows(QUrl(QString::fromUtf8(url)))) << url;
}

TEST(ExternalLinkRule, PrimaryButtonWithoutCommandOrOption)
{
    struct Case
    {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        bool newWindow;
        bool opens;
    };
    // A plain left click opens only when newWindow is set; Control or Shift opens even without it.
    // Meta wins over Control, so the last row stays closed.
    const Case cases[] = {
        {Qt::LeftButton, Qt::NoModifier, true, true},
        {Qt::LeftButton, Qt::MetaModifier, true, false}, // Command
        {Qt::LeftButton, Qt::AltModifier, true, false}, // Option
        {Qt::MiddleButton, Qt::NoModifier, true, false},
        {Qt::LeftButton, Qt::NoModifier, false, false},
        {Qt::LeftButton, Qt::ControlModifier, false, true},
        {Qt::LeftButton, Qt::ShiftModifier, false, true},
        {Qt::LeftButton, Qt::ControlModifier | Qt::MetaModifier, false, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(opensExternally(c.button, c.modifiers, c.newWindow), c.opens)
            << int(c.button) << ' ' << c.modifiers.toInt() << ' ' << c.newWindow;
}

} // namespace
