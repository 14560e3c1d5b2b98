// SPDX-License-Identifier: Apache-2.0
#include "options.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace veltroa::devservice {

// Kept word for word as the OPTIONS of the manual page (packaging/man/veltroa-devservice.1.in);
// a test compares the two.
const char kUsage[] =
    "Usage: veltroa-devservice [OPTION]...\n"
    "Serves the operations of the Veltroa service over plain HTTP, with a simulated market, news\n"
    "and accounts, for development, demonstrations and tests.\n"
    "\n"
    "Options:\n"
    "  --port N              Port to listen on (default 3000; 0 picks a free port).\n"
    "  --host ADDRESS        Address to listen on (default 127.0.0.1).\n"
    "  --db PATH             SQLite file for accounts (default: in memory, gone at exit).\n"
    "  --seed N              Seed of the simulated market and news (default 1).\n"
    "  --time SECONDS        Pin the market clock to this Unix time.\n"
    "  --faults JSON         Fault rules, as a JSON rule or list of rules; @FILE reads them from a\n"
    "                        file.\n"
    "  --latency MS          Delay every answer by MS milliseconds.\n"
    "  --request-timeout MS  Time a client has to send a whole request (default 5000).\n"
    "  --max-waiting N       Connections held while idle or part-way through a request (default\n"
    "                        1024).\n"
    "  --packages DIR        Folder of the Debian packages served under /downloads/ (default:\n"
    "                        ../packages from the folder of the program, which is build/packages\n"
    "                        in a build).\n"
    "  --verbose             Log each request (method, path and status) to standard error.\n"
    "  -h, --help            Show this help and exit.\n"
    "  --version             Show the version and exit.\n"
    "\n"
    "Fault rules: {\"pattern\": \"/api/quote/*\", \"method\": \"GET\", \"latencyMs\": 500, \"status\": 503,\n"
    "  \"error\": \"text\", \"body\": \"malformed\" | \"truncated\", \"close\": true, \"hang\": true, \"times\": 1}.\n"
    "At run time: POST /__faults (replace), DELETE /__faults (clear), GET /__faults, from loopback only.\n"
    "The manual page veltroa-devservice(1) says more.\n";

namespace {

// Accepts the text only when all of it is one decimal number from low to high, both ends included.
// std::from_chars ignores the locale, skips no leading space and takes no plus sign, so " 5" and
// "+5" are refused; for an unsigned T, so is "-1".
template <typename T>
T number(const std::string &flag, const std::string &text, T low, T high)
{
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The error code covers text without digits and numbers too large for T. The end pointer
    // catches what follows the digits: "80x" reads as 80 and stops at the x. The value means
    // something only once both have passed, so the range comes last: 70000 fits an int but fails
    // as a port.
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw UsageError(flag + " needs a number from " + std::to_string(low) + " to " + std::to_string(high));
    return value;
}

// Reads in binary, so the bytes reach the parser unchanged. An empty file gives an empty string,
// which the JSON parser then refuses.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw UsageError("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// Expects the arguments without the program's name, since the first one is already matched as an
// option. A repeated option overwrites its earlier value, except that fault rules add up in the
// order given. --help and --version only set a flag: parsing goes on, and a bad option after them
// still throws.
Options parseOptions(std::span<const std::string> arguments)
{
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &flag = arguments[i];
        // Moves i on to the value, and the loop's own increment then steps past it, so call this
        // at most once per option. flag was bound before i moves and still names the option in
        // error messages.
        auto value = [&]() -> const std::string & {
            if (i + 1 >= arguments.size())
                throw UsageError(flag + " needs a value");
            return arguments[++i];
        };
        if (flag == "--help" || flag == "-h") {
            options.help = true;
        } else if (flag == "--version") {
            options.version = true;
        } else if (flag == "--packages") {
            options.packages = value();
            // An empty folder stands for "not given" in Options, so it cannot be accepted as a
            // value.
            if (options.packages.empty())
                throw UsageError("--packages needs a folder");
        } else if (flag == "--port") {
            options.port = number<int>(flag, value(), 0, 65535);
        } else if (flag == "--host") {
            options.host = value();
        } else if (flag == "--db") {
            options.database = value();
            // SQLite takes an empty name for a temporary database, not for a file that lasts.
            if (options.database.empty())
                throw UsageError("--db needs a path");
        } else if (flag == "--seed") {
            // These limits span the whole type, so only std::from_chars can refuse a number here,
            // as too large: 18446744073709551616 is one too many.
            options.seed = number<std::uint64_t>(flag, value(), 0, UINT64_MAX);
        } else if (flag == "--time") {
            options.fixedTime = number<std::int64_t>(flag, value(), 0, 32503680000);
        } else if (flag == "--latency") {
            // The delay is an ordinary fault rule with only latencyMs set. It takes its place
            // among the --faults rules by argument order.
            FaultRule rule;
            rule.latencyMs = number<int>(flag, value(), 0, 600000);
            options.faults.push_back(rule);
        } else if (flag == "--faults") {
            const std::string &text = value();
            // "@rules.json" reads rules.json. This stands outside the try, so a file that cannot
            // be opened is reported in readFile's own words.
            const std::string json = text.starts_with("@") ? readFile(text.substr(1)) : text;
            try {
                // The rules are added only after the whole list has parsed, so a bad rule leaves
                // none of its list behind.
                auto rules = parseFaultRules(nlohmann::ordered_json::parse(json));
                options.faults.insert(options.faults.end(), rules.begin(), rules.end());
            } catch (const nlohmann::json::exception &e) {
                // Broken JSON and refused rules throw different types; both become UsageError, so
                // a caller has one type to catch.
                throw UsageError(std::string("--faults: ") + e.what());
            } catch (const FaultRuleError &e) {
                throw UsageError(std::string("--faults: ") + e.what());
            }
        } else if (flag == "--request-timeout") {
            options.requestTimeout = std::chrono::milliseconds(number<int>(flag, value(), 1, 600000));
        } else if (flag == "--max-waiting") {
            options.maxWaiting = number<std::size_t>(flag, value(), 1, 100000);
        } else if (flag == "--verbose") {
            options.verbose = true;
        } else {
            // Options are matched as whole words, so "--port=80" and a bare word end up here too.
            throw UsageError("unknown option " + flag);
        }
    }
    return options;
}

} // namespace veltroa::devservice
