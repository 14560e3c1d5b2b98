// SPDX-License-Identifier: Apache-2.0
#include "fault_rules.h"

namespace veltroa::devservice {

using Json = nlohmann::ordered_json;

namespace {

// Reads fault rules from JSON, picks the rule that applies to a request, and blocks calling
// threads for hangs and delays. parseFaultRules returns a complete list or throws, replace swaps a
// list in, and match takes the first rule that fits. One mutex guards the rules, the generation
// counter and the stopping flag. One condition variable wakes the waiters: replace and clear
// release hang, while shutdown releases both hang and pause.
FaultRule parseRule(const Json &value)
{
    if (!value.is_object())
        throw FaultRuleError("a fault rule must be a JSON object");
    FaultRule rule;
    for (const auto &[key, v] : value.items()) {
        // Type and range checks sit in the conditions, so a known key with a bad value falls
        // through to the same throw as an unknown key: status 99 is refused, as is times 0. A
        // times above 1000000 is cut to that instead.
        if (key == "pattern" && v.is_string())
            rule.pattern = v.get<std::string>();
        else if (key == "method" && v.is_string())
            rule.method = v.get<std::string>();
        else if (key == "latencyMs" && v.is_number_integer() && v.get<std::int64_t>() >= 0
                 && v.get<std::int64_t>() <= 600000)
            rule.latencyMs = v.get<int>();
        else if (key == "status" && v.is_number_integer() && v.get<std::int64_t>() >= 100
                 && v.get<std::int64_t>() <= 599)
            rule.status = v.get<int>();
        else if (key == "error" && v.is_string())
            rule.error = v.get<std::string>();
        else if (key == "body" && v == "malformed")
            rule.body = FaultRule::Body::Malformed;
        else if (key == "body" && v == "truncated")
            rule.body = FaultRule::Body::Truncated;
        else if (key == "close" && v.is_boolean())
            rule.close = v.get<bool>();
        else if (key == "hang" && v.is_boolean())
            rule.hang = v.get<bool>();
        else if (key == "times" && v.is_number_integer() && v.get<std::int64_t>() >= 1)
            rule.times = static_cast<int>(std::min<std::int64_t>(v.get<std::int64_t>(), 1000000));
        else
            throw FaultRuleError("fault rule member \"" + key + "\" has an unusable value");
    }
    if (rule.pattern.empty())
        throw FaultRuleError("a fault rule needs a non-empty pattern");
    return rule;
}

} // namespace

Json FaultRule::toJson() const
{
    Json j = Json::object();
    j["pattern"] = pattern;
    if (!method.empty())
        j["method"] = method;
    if (latencyMs > 0)
        j["latencyMs"] = latencyMs;
    if (status > 0)
        j["status"] = status;
    if (!error.empty())
        j["error"] = error;
    if (body != Body::Intact)
        j["body"] = body == Body::Malformed ? "malformed" : "truncated";
    if (close)
        j["close"] = true;
    if (hang)
        j["hang"] = true;
    // A negative times means no limit and is left out.
    if (times >= 0)
        j["times"] = times;
    return j;
}

std::vector<FaultRule> parseFaultRules(const Json &value)
{
    // Accepts an object with "rules", a bare array, or a single rule object; an empty array gives
    // an empty list.
    const Json *list = &value;
    if (value.is_object() && value.contains("rules"))
        list = &value["rules"];
    std::vector<FaultRule> rules;
    if (list->is_array()) {
        for (const Json &item : *list)
            rules.push_back(parseRule(item));
    } else {
        rules.push_back(parseRule(*list));
    }
    return rules;
}

bool globMatch(std::string_view pattern, std::string_view text)
{
    // Iterative matcher with one backtrack point: linear in practice, no recursion.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // Lets the last star swallow one more character and retries. With "/a*c" on "/abcbc",
            // the c at index 3 matches too early; mark moves on to 5, where the final c ends both
            // strings.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // Leftover stars match nothing, so "/a*" accepts "/a".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

void FaultRules::replace(std::vector<FaultRule> rules)
{
    std::lock_guard lock(m_mutex);
    m_rules = std::move(rules);
    // Changes even when the new list equals the old one, so any replacement releases the threads
    // waiting in hang.
    ++m_generation;
    m_changed.notify_all();
}

void FaultRules::clear()
{
    replace({});
}

void FaultRules::shutdown()
{
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_changed.notify_all();
}

std::optional<FaultRule> FaultRules::match(std::string_view method, std::string_view path, std::string_view target)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
        if (!it->method.empty() && it->method != method)
            continue;
        // A '?' is no wildcard in globMatch; it only switches the comparison from path to target.
        const std::string_view subject = it->pattern.find('?') != std::string::npos ? target : path;
        if (!globMatch(it->pattern, subject))
            continue;
        // Copied first because erase invalidates the iterator. The copy holds the count before
        // this use: times 2 is returned as 2, then as 1, and then the rule is gone.
        FaultRule rule = *it;
        if (it->times > 0 && --it->times == 0)
            m_rules.erase(it);
        return rule;
    }
    return std::nullopt;
}

bool FaultRules::hang()
{
    std::unique_lock lock(m_mutex);
    // Taken under the lock, so a replacement after this point cannot be missed.
    const std::uint64_t generation = m_generation;
    m_changed.wait(lock, [&] { return m_stopping || m_generation != generation; });
    return !m_stopping;
}

void FaultRules::pause(int milliseconds)
{
    std::unique_lock lock(m_mutex);
    // Only shutdown ends the delay early; a rule change wakes the thread, but the predicate sends
    // it back to wait out the remaining time.
    m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return m_stopping; });
}

Json FaultRules::toJson()
{
    std::lock_guard lock(m_mutex);
    Json list = Json::array();
    for (const FaultRule &rule : m_rules)
        list.push_back(rule.toJson());
    return Json{{"rules", std::move(list)}};
}

} // namespace veltroa::devservice
