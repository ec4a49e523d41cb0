#pragma once

#include <map>
#include <string>

namespace quilox {

using RuleParameters = std::map<std::string, std::wstring>;

// "key=value;" items of a rule's parameter text. With more than one item the last is not
// read, so the text must end in ";" for its last pair to count; a key keeps its first
// value. Throws std::invalid_argument for an item without "=".
RuleParameters parseRuleParameters(const std::string& text);
// The value of a key, empty when absent.
std::wstring ruleParameter(const RuleParameters& parameters, const std::string& key);

}  // namespace quilox
