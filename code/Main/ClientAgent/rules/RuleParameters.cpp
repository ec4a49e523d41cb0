#include "rules/RuleParameters.h"

#include "Utilities/Split.h"
#include "Utilities/TextConversions.h"

#include <stdexcept>

namespace quilox {
namespace {

void parseItem(const std::string& item, RuleParameters& parameters) {
    const std::size_t equals = item.find('=');
    if (equals == std::string::npos) {
        throw std::invalid_argument("Rule parameter \"" + item + "\" has no \"=\"");
    }
    const std::string key = item.substr(0, equals);
    std::string value = item.substr(equals + 1);
    value = value.substr(0, value.find('='));
    parameters.emplace(key, Utilities::from_utf8(value));
}

}  // namespace

RuleParameters parseRuleParameters(const std::string& text) {
    RuleParameters parameters;
    if (text.empty()) {
        return parameters;
    }
    // Every piece between ";", a last empty one included.
    std::vector<std::string> items = Utilities::split(text, ';');
    if (text.back() == ';') {
        items.emplace_back();
    }
    if (items.size() == 1) {
        parseItem(items.front(), parameters);
        return parameters;
    }
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
        parseItem(items[i], parameters);
    }
    return parameters;
}

std::wstring ruleParameter(const RuleParameters& parameters, const std::string& key) {
    const auto found = parameters.find(key);
    return found == parameters.end() ? std::wstring() : found->second;
}

}  // namespace quilox
