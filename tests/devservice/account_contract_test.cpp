// SPDX-License-Identifier: Apache-2.0
// Accounts, tokens, watchlists and holdings, against the real program on a loopback port.
#include "service_process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace veltroa::devservice::testing {
namespace {

// Talks HTTP to a running service and checks the statuses and JSON it gives for accounts, tokens,
// watchlists and holdings. The fixture starts one service per test suite, and its helpers send
// requests to it, with a bearer token where one is given. Tests stay apart by registering a fresh
// account each, since the lists belong to the account behind the token. Malformed bodies run as a
// parameterised suite on the same fixture, and the restart test starts its own processes on a
// database file.
struct Account
{
    std::string email;
    std::string token;
};

// The members are static because GoogleTest makes a new fixture object for each test, while the
// service has to last for the whole suite.
class AccountContract : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_service = new ServiceProcess(); }
    // Setting the pointer to null lets a suite derived from this fixture start its own service
    // through the same member.
    static void TearDownTestSuite()
    {
        delete s_service;
        s_service = nullptr;
    }

    // An empty token sends no Authorization header at all, which is what registration and sign-in
    // use.
    static httplib::Result post(const std::string &path, const std::string &body, const std::string &token = {})
    {
        httplib::Headers headers;
        if (!token.empty())
            headers.emplace("Authorization", bearer(token));
        return s_service->client()->Post(path, headers, body, "application/json");
    }
    static httplib::Result get(const std::string &path, const std::string &token)
    {
        return s_service->client()->Get(path, {{"Authorization", bearer(token)}});
    }
    static httplib::Result remove(const std::string &path, const std::string &token)
    {
        return s_service->client()->Delete(path, {{"Authorization", bearer(token)}});
    }

    // Registers through the public API and returns the address with the token from the answer. An
    // empty name leaves the key out of the body rather than sending an empty string.
    static Account registerAccount(const std::string &name = "Test User")
    {
        static std::atomic<int> counter = 0;
        const std::string email = "user" + std::to_string(++counter) + "@example.test";
        Json body = {{"email", email}, {"password", "correct horse"}};
        if (!name.empty())
            body["name"] = name;
        const auto result = post("/api/register", body.dump());
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so do
        // not compile in a function that returns an Account.
        EXPECT_TRUE(result);
        EXPECT_EQ(result->status, 201) << result->body;
        return {email, parse(result)["token"].get<std::string>()};
    }

    static ServiceProcess *s_service;
};

ServiceProcess *AccountContract::s_service = nullptr;

// Follows one account from registration to a second sign-in. The address is trimmed and
// lower-cased before it is stored, and the name is trimmed, so later steps use the normalised
// address.
TEST_F(AccountContract, RegistrationAndSignInGiveWorkingTokens)
{
    // The password has exactly eight characters with a blank inside, and is accepted; the
    // malformed bodies below include one of five that is not.
    const auto registered =
        post("/api/register", R"({"email":"  Mixed.Case@Example.test ","password":"eight ch","name":" Ann "})");
    ASSERT_EQ(registered->status, 201) << registered->body;
    const Json first = parse(registered);
    ASSERT_TRUE(first["token"].is_string());
    EXPECT_GE(first["token"].get<std::string>().size(), 32u);
    EXPECT_EQ(first["user"]["email"], "mixed.case@example.test");
    EXPECT_EQ(first["user"]["name"], "Ann");

    const auto me = get("/api/auth/me", first["token"]);
    ASSERT_EQ(me->status, 200);
    EXPECT_EQ(parse(me)["user"]["email"], "mixed.case@example.test");

    // The same address in another case is taken.
    const auto again = post("/api/register", R"({"email":"MIXED.case@example.test","password":"12345678"})");
    EXPECT_EQ(again->status, 409);
    EXPECT_EQ(parse(again)["error"], "email already registered");

    const auto token = post("/api/auth/token", R"({"email":"mixed.case@example.test","password":"eight ch"})");
    ASSERT_EQ(token->status, 200) << token->body;
    const Json second = parse(token);
    // Signing in issues a new token beside the one from registration; the last two checks show
    // that both work.
    EXPECT_NE(second["token"], first["token"]);
    EXPECT_EQ(second["user"]["name"], "Ann");
    EXPECT_EQ(get("/api/auth/me", second["token"])->status, 200);
    EXPECT_EQ(get("/api/auth/me", first["token"])->status, 200) << "earlier tokens stay valid";
}

TEST_F(AccountContract, RegistrationWithoutANameLeavesItOut)
{
    const Account a = registerAccount("");
    const Json user = parse(get("/api/auth/me", a.token))["user"];
    EXPECT_EQ(user["email"], a.email);
    EXPECT_FALSE(user.contains("name"));
}

// Both cases must give the same status and text, so that an answer does not tell whether an
// address is registered.
TEST_F(AccountContract, WrongPasswordsAndUnknownAddressesAreRefusedAlike)
{
    const Account a = registerAccount();
    for (const Json &body : {Json{{"email", a.email}, {"password", "wrong horse"}},
                             Json{{"email", "nobody@example.test"}, {"password", "correct horse"}}}) {
        const auto result = post("/api/auth/token", body.dump());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 401);
        EXPECT_EQ(parse(result)["error"], "invalid email or password");
    }
}

// Tries seven operations with four headers each, 28 requests in all, and each must end in 401 with
// a JSON error.
TEST_F(AccountContract, AuthenticatedOperationsRefuseMissingAndWrongTokens)
{
    const std::vector<std::pair<std::string, std::string>> operations = {
        {"GET", "/api/auth/me"},
        {"GET", "/api/watchlist/items"},
        {"POST", "/api/watchlist/items"},
        {"DELETE", "/api/watchlist/items?symbol=AAPL"},
        {"GET", "/api/portfolio/holdings"},
        {"POST", "/api/portfolio/holdings"},
        {"DELETE", "/api/portfolio/holdings?id=1"},
    };
    auto client = s_service->client();
    for (const auto &[method, path] : operations) {
        // The empty string stands for no header at all; the others are an unknown token, another
        // scheme, and a bearer header with an empty token.
        for (const std::string &header : {std::string(), bearer("not-a-token"), std::string("Basic abc"), bearer("")}) {
            httplib::Headers headers;
            if (!header.empty())
                headers.emplace("Authorization", header);
            // This body lacks costBasis, which a signed-in caller would get 400 for on the
            // holdings path. Expecting 401 therefore also fixes the order: the token is checked
            // before the body.
            httplib::Result r = method == "GET" ? client->Get(path, headers)
                : method == "POST" ? client->Post(path, headers, R"({"symbol":"AAPL"})", "application/json")
                                   : client->Delete(path, headers);
            ASSERT_TRUE(r) << method << " " << path;
            EXPECT_EQ(r->status, 401) << method << " " << path << " with '" << header << "'";
            EXPECT_TRUE(parse(r)["error"].is_string());
        }
    }
}

TEST_F(AccountContract, WatchlistKeepsOrderUpperCasesAndIgnoresRepeats)
{
    const Account a = registerAccount();
    // Symbols are trimmed and upper-cased before they are compared, so the last one repeats the
    // first. It still gets 201, but MSFT keeps its first place and is listed once.
    for (const char *symbol : {"msft", "^GSPC", " aapl ", "MSFT"}) {
        const auto r = post("/api/watchlist/items", Json{{"symbol", symbol}}.dump(), a.token);
        EXPECT_EQ(r->status, 201) << r->body;
        EXPECT_TRUE(parse(r).is_object());
    }
    // Fetches the list anew at each call, so the same helper serves before and after the removals.
    auto symbols = [&] {
        std::vector<std::string> out;
        const Json answer = parse(get("/api/watchlist/items", a.token));
        for (const Json &item : answer["items"])
            out.push_back(item["symbol"]);
        return out;
    };
    EXPECT_EQ(symbols(), (std::vector<std::string>{"MSFT", "^GSPC", "AAPL"}));

    // The caret has to be percent-encoded in a query, and %5E must be decoded back to ^ for the
    // entry to be found.
    const auto removed = remove("/api/watchlist/items?symbol=%5EGSPC", a.token);
    EXPECT_EQ(removed->status, 200);
    EXPECT_TRUE(parse(removed).is_object());
    // Removing a symbol that is not on the list succeeds and changes nothing, unlike removing an
    // unknown holding, which gives 404.
    EXPECT_EQ(remove("/api/watchlist/items?symbol=NOTTHERE", a.token)->status, 200);
    EXPECT_EQ(symbols(), (std::vector<std::string>{"MSFT", "AAPL"}));
}

TEST_F(AccountContract, HoldingsAreAddedListedAndRemovedById)
{
    const Account a = registerAccount();
    // The two raw strings are joined into one JSON body. A fraction of a share and a cost of zero
    // are both valid, and the symbol is trimmed and upper-cased as in the watchlist.
    const auto added = post("/api/portfolio/holdings",
                            R"({"symbol":" aapl ","shares":0.5,"costBasis":0,"purchasedAt":"2024-03-15T00:00:00.000Z",)"
                            R"("notes":"Tax lot 1"})",
                            a.token);
    ASSERT_EQ(added->status, 201) << added->body;
    ASSERT_EQ(post("/api/portfolio/holdings", R"({"symbol":"MSFT","shares":10,"costBasis":100.25})", a.token)->status,
              201);

    const Json holdings = parse(get("/api/portfolio/holdings", a.token))["holdings"];
    ASSERT_EQ(holdings.size(), 2u);
    EXPECT_EQ(holdings[0]["symbol"], "AAPL");
    EXPECT_EQ(holdings[0]["shares"], 0.5);
    EXPECT_EQ(holdings[0]["costBasis"], 0);
    EXPECT_EQ(holdings[0]["purchasedAt"], "2024-03-15T00:00:00.000Z");
    EXPECT_EQ(holdings[0]["notes"], "Tax lot 1");
    // The second holding was sent without notes, so the key must be absent rather than null or
    // empty.
    EXPECT_FALSE(holdings[1].contains("notes"));
    EXPECT_EQ(holdings[1]["costBasis"], 100.25);

    const std::string id = holdings[0]["id"].dump(); // the text form of the id goes back
    EXPECT_EQ(remove("/api/portfolio/holdings?id=" + id, a.token)->status, 200);
    // The id is gone after the first removal, so repeating it gives 404, while an id that is not a
    // number gives 400. Neither touches the MSFT holding, which is the one left at the end.
    EXPECT_EQ(remove("/api/portfolio/holdings?id=" + id, a.token)->status, 404);
    EXPECT_EQ(remove("/api/portfolio/holdings?id=abc", a.token)->status, 400);
    EXPECT_EQ(parse(get("/api/portfolio/holdings", a.token))["holdings"].size(), 1u);
}

// Sends numbers and notes that are easily altered on the way through JSON and storage, then
// compares them by position, which also requires the list to keep the order of adding.
TEST_F(AccountContract, HoldingsComeBackExactlyAsSent)
{
    const Account a = registerAccount();
    struct Sent
    {
        double shares;
        double cost;
        std::string notes;
    };
    // 0.30000000000000004 needs all 17 digits to be told from 0.3, and 4.9406564584124654e-324 is
    // the smallest positive double, which becomes zero if rounded down. The NUL text is given its
    // length, 5 + 1 + 6 = 12, because building it from the pointer alone would stop after "a NUL".
    const std::vector<Sent> sent = {
        {0.123456, 0, ""},
        {1e-7, 0.30000000000000004,
         "Tax lot 1 \u2014 \u682a\u5f0f \U0001F4C8 \u0639\u0631\u0628\u064a e\u0301 \u200d\u00a0x"},
        {123456789.123456, 1234.5678901234567, std::string("a NUL\0inside", 12)},
        {1e12, 1e12, "at the limit"},
        {4.9406564584124654e-324, 3.141592653589793, "the smallest share there is"},
        {2.5, 1e-300, "inner  blanks  stay"},
    };
    for (const Sent &holding : sent) {
        Json body = {{"symbol", "ZZ"},
                     {"shares", holding.shares},
                     {"costBasis", holding.cost},
                     {"purchasedAt", "2024-02-29T00:00:00.000Z"}};
        // Empty notes mean that the key is not sent, and the check below then expects it to be
        // missing from the answer.
        if (!holding.notes.empty())
            body["notes"] = holding.notes;
        const auto r = post("/api/portfolio/holdings", body.dump(), a.token);
        ASSERT_EQ(r->status, 201) << r->body;
    }
    const Json holdings = parse(get("/api/portfolio/holdings", a.token))["holdings"];
    ASSERT_EQ(holdings.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        // The same double to the last bit, so the same shortest text as sent.
        EXPECT_EQ(holdings[i]["shares"].get<double>(), sent[i].shares);
        EXPECT_EQ(holdings[i]["costBasis"].get<double>(), sent[i].cost);
        // Comparing the text catches what the numeric comparison lets pass: a cost of 0 is sent as
        // 0.0, and an answer of plain 0 would equal it as a double but not as text.
        EXPECT_EQ(holdings[i]["shares"].dump(), Json(sent[i].shares).dump());
        EXPECT_EQ(holdings[i]["costBasis"].dump(), Json(sent[i].cost).dump());
        EXPECT_EQ(holdings[i]["purchasedAt"], "2024-02-29T00:00:00.000Z");
        if (sent[i].notes.empty())
            EXPECT_FALSE(holdings[i].contains("notes"));
        else
            EXPECT_EQ(holdings[i]["notes"].get<std::string>(), sent[i].notes);
    }
}

// Each rule names one method and applies once, so the first matching request is hit and the next
// one shows the real state.
TEST_F(AccountContract, FaultsOnDemandApplyToThePortfolioPaths)
{
    const Account a = registerAccount();
    auto client = s_service->client();
    const auto faults = client->Post("/__faults", R"([
        {"pattern":"/api/portfolio/holdings","method":"GET","status":503,"error":"portfolio down","times":1},
        {"pattern":"/api/portfolio/holdings","method":"POST","status":500,"times":1},
        {"pattern":"/api/portfolio/holdings?id=*","method":"DELETE","body":"malformed","times":1}])",
                                     "application/json");
    ASSERT_EQ(faults->status, 200) << faults->body;

    const auto down = get("/api/portfolio/holdings", a.token);
    EXPECT_EQ(down->status, 503);
    EXPECT_EQ(parse(down)["error"], "portfolio down");
    const std::string body = R"({"symbol":"AAPL","shares":1,"costBasis":1})";
    EXPECT_EQ(post("/api/portfolio/holdings", body, a.token)->status, 500);
    // The GET rule was used up by the 503 above, so this request reaches the real list.
    EXPECT_TRUE(parse(get("/api/portfolio/holdings", a.token))["holdings"].empty()) << "the refused add added nothing";
    ASSERT_EQ(post("/api/portfolio/holdings", body, a.token)->status, 201);
    const Json holdings = parse(get("/api/portfolio/holdings", a.token))["holdings"];
    ASSERT_EQ(holdings.size(), 1u);

    // A garbled answer to a removal that did happen: the client cannot tell, the list can.
    const auto garbled = remove("/api/portfolio/holdings?id=" + holdings[0]["id"].dump(), a.token);
    EXPECT_EQ(garbled->status, 200);
    EXPECT_TRUE(parse(garbled).is_discarded());
    EXPECT_TRUE(parse(get("/api/portfolio/holdings", a.token))["holdings"].empty());
    // The service is shared by the suite, so fault rules must not be left behind for the tests
    // that follow.
    client->Delete("/__faults");
}

TEST_F(AccountContract, OneAccountsTokenNeverReachesAnothersLists)
{
    const Account a = registerAccount();
    const Account b = registerAccount();
    ASSERT_EQ(post("/api/watchlist/items", R"({"symbol":"NVDA"})", a.token)->status, 201);
    ASSERT_EQ(post("/api/portfolio/holdings", R"({"symbol":"NVDA","shares":3,"costBasis":90})", a.token)->status, 201);
    const Json aHoldings = parse(get("/api/portfolio/holdings", a.token))["holdings"];
    ASSERT_EQ(aHoldings.size(), 1u);

    EXPECT_TRUE(parse(get("/api/watchlist/items", b.token))["items"].empty());
    EXPECT_TRUE(parse(get("/api/portfolio/holdings", b.token))["holdings"].empty());
    // B can neither remove A's holding nor A's watchlist entry.
    EXPECT_EQ(remove("/api/portfolio/holdings?id=" + aHoldings[0]["id"].dump(), b.token)->status, 404);
    // The symbol is not on B's list, so this counts as a removal with nothing to do and gives 200.
    // The status alone proves nothing here; A's unchanged list below does.
    EXPECT_EQ(remove("/api/watchlist/items?symbol=NVDA", b.token)->status, 200);
    EXPECT_EQ(parse(get("/api/portfolio/holdings", a.token))["holdings"].size(), 1u);
    EXPECT_EQ(parse(get("/api/watchlist/items", a.token))["items"].size(), 1u);
}

// One case for the parameterised test: where to post, and the body that must be refused.
struct BadBody
{
    std::string path;
    std::string body;
};

// Inherits the helpers and the suite set-up, so these cases run against a service of their own,
// started once for all of them.
class MalformedBodies : public AccountContract, public ::testing::WithParamInterface<BadBody>
{
};

TEST_P(MalformedBodies, AreRefusedWith400AndTheServiceKeepsServing)
{
    // Static, so the account is registered for the first case and reused by the rest. Its token is
    // good only as long as the service started for this suite is running.
    static const Account a = registerAccount();
    const auto r = post(GetParam().path, GetParam().body, a.token);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << r->body;
    EXPECT_TRUE(parse(r)["error"].is_string());
    // A valid request after each refusal shows that the bad body did not bring the service down.
    EXPECT_EQ(get("/api/auth/me", a.token)->status, 200);
}

// Each row breaks one rule: cut-off or non-object JSON, a wrong type, a missing field or a value
// out of range. Shares must be above zero, while only a negative cost is refused. The last row
// nests 40000 arrays, deep enough to exhaust the stack of a parser that recurses without a limit.
INSTANTIATE_TEST_SUITE_P(
    Bodies, MalformedBodies,
    ::testing::Values(BadBody{"/api/register", "{\"email\":"}, BadBody{"/api/register", "[1,2]"},
                      BadBody{"/api/register", ""}, BadBody{"/api/register", R"({"email":5,"password":"12345678"})"},
                      BadBody{"/api/register", R"({"email":"a@b.test","password":"short"})"},
                      BadBody{"/api/register", R"({"email":"not-an-address","password":"12345678"})"},
                      BadBody{"/api/register", R"({"password":"12345678"})"},
                      BadBody{"/api/auth/token", "not json at all"}, BadBody{"/api/auth/token", R"({"email":"a@b"})"},
                      BadBody{"/api/auth/token", R"({"email":"a@b","password":12345678})"},
                      BadBody{"/api/watchlist/items", "{}"}, BadBody{"/api/watchlist/items", R"({"symbol":""})"},
                      BadBody{"/api/watchlist/items", R"({"symbol":"A'; DROP TABLE users;--"})"},
                      BadBody{"/api/portfolio/holdings", R"({"symbol":"AAPL","shares":0,"costBasis":1})"},
                      BadBody{"/api/portfolio/holdings", R"({"symbol":"AAPL","shares":-3,"costBasis":1})"},
                      BadBody{"/api/portfolio/holdings", R"({"symbol":"AAPL","shares":1,"costBasis":-1})"},
                      BadBody{"/api/portfolio/holdings", R"({"symbol":"AAPL","shares":"1","costBasis":1})"},
                      BadBody{"/api/portfolio/holdings", R"({"symbol":"AAPL","shares":1})"},
                      BadBody{"/api/portfolio/holdings",
                              R"({"symbol":"AAPL","shares":1,"costBasis":1,"purchasedAt":"yesterday"})"},
                      BadBody{"/api/portfolio/holdings", std::string(40000, '[')}));

TEST_F(AccountContract, OversizedRequestsAreRefusedWith413AndTheServiceKeepsServing)
{
    const Account a = registerAccount();
    // The notes alone are 2 MiB, 2,097,152 bytes. The JSON is well formed, so the refusal is about
    // its size and not its syntax.
    const std::string huge = R"({"symbol":"AAPL","notes":")" + std::string(2 * 1024 * 1024, 'x') + "\"}";
    const auto r = post("/api/portfolio/holdings", huge, a.token);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 413);
    EXPECT_TRUE(parse(r)["error"].is_string());
    EXPECT_EQ(get("/api/auth/me", a.token)->status, 200);

    // Here the request line is too long rather than the body, and that has its own status, 414.
    const auto longLine = s_service->client()->Get("/api/search?q=" + std::string(20000, 'a'));
    ASSERT_TRUE(longLine);
    EXPECT_EQ(longLine->status, 414);
    EXPECT_EQ(get("/api/auth/me", a.token)->status, 200);
}

// Uses no fixture, because it has to stop one service and start another on the same database file.
TEST(AccountPersistence, AccountsAndListsSurviveARestartWithTheSameFile)
{
    // The process id keeps test programs running at the same time from sharing a file.
    const std::string path = ::testing::TempDir() + "devservice-" + std::to_string(getpid()) + ".sqlite3";
    // A file left by an earlier run with the same process id would already hold the address, and
    // registering it again would give 409.
    std::filesystem::remove(path);
    {
        ServiceProcess service({"--db", path});
        auto client = service.client();
        const auto r =
            client->Post("/api/register", R"({"email":"keep@example.test","password":"12345678"})", "application/json");
        ASSERT_EQ(r->status, 201);
        const std::string token = parse(r)["token"];
        ASSERT_EQ(client
                      ->Post("/api/watchlist/items", {{"Authorization", bearer(token)}}, R"({"symbol":"IBM"})",
                             "application/json")
                      ->status,
                  201);
        // The first service must end cleanly before the second opens the file; the exit status 0
        // is part of what is tested.
        EXPECT_EQ(service.terminate(), 0);
    }
    {
        ServiceProcess service({"--db", path});
        auto client = service.client();
        // Signs in again rather than reusing the old token, so the stored password check is shown
        // to survive the restart too.
        const auto r = client->Post("/api/auth/token", R"({"email":"keep@example.test","password":"12345678"})",
                                    "application/json");
        ASSERT_EQ(r->status, 200);
        const auto items = client->Get("/api/watchlist/items", {{"Authorization", bearer(parse(r)["token"])}});
        EXPECT_EQ(parse(items)["items"][0]["symbol"], "IBM");
    }
    // The password is not kept in the file in readable form.
    std::string bytes;
    // SQLite can leave recent changes in the -wal file, so both are searched. One that does not
    // exist is skipped.
    for (const std::string &file : {path, path + "-wal"}) {
        if (std::FILE *f = std::fopen(file.c_str(), "rb")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
                bytes.append(buffer, n);
            std::fclose(f);
        }
    }
    // Finding the address proves that the account's data was really read; without this, an empty
    // buffer would pass the password check below.
    EXPECT_NE(bytes.find("keep@example.test"), std::string::npos);
    EXPECT_EQ(bytes.find("12345678"), std::string::npos);
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
}

} // namespace
} // namespace veltroa::devservice::testing
