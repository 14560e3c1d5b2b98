// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace veltroa::devservice {

// What to do to the answers of requests whose path matches `pattern`. A pattern is matched
// against the path, or against path and query when it contains "?"; "*" stands for any text.
struct FaultRule
{
    enum class Body { Intact, Malformed, Truncated };

    std::string pattern = "*";
    std::string method; // empty: any method
    int latencyMs = 0; // delay before answering
    int status = 0; // 0: the real status; otherwise answer with this status
    std::string error; // error text of an injected status
    Body body = Body::Intact; // malformed: not JSON at all; truncated: the real body cut short
    bool close = false; // send the head and part of the body, then drop the connection
    bool hang = false; // never answer (until the rules are cleared or the service stops)
    int times = -1; // how many requests the rule still applies to; -1: no limit

    nlohmann::ordered_json toJson() const;
};

class FaultRuleError final : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// Accepts one rule object, a list of them, or {"rules": [...]}. Throws FaultRuleError.
std::vector<FaultRule> parseFaultRules(const nlohmann::ordered_json &value);

bool globMatch(std::string_view pattern, std::string_view text);

// The rules in force; shared by every request thread.
class FaultRules final
{
public:
    void replace(std::vector<FaultRule> rules);
    // Removes every rule and releases every hung request.
    void clear();
    // Releases hung requests for good; later hangs return at once.
    void shutdown();

    // The first rule that applies to the request, counting one use of it.
    std::optional<FaultRule> match(std::string_view method, std::string_view path, std::string_view target);
    // Blocks a hung request until the rules change or the service stops; true when the
    // request should then be answered normally.
    bool hang();
    // Sleeps for an injected latency, cut short when the service stops.
    void pause(int milliseconds);
    nlohmann::ordered_json toJson();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<FaultRule> m_rules;
    std::uint64_t m_generation = 0;
    bool m_stopping = false;
};

} // namespace veltroa::devservice
