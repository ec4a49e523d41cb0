#include "CertArgsExtractor.h"

#include "GenerateOptions.h"
#include "Utilities/StringUtils.h"

#include <stdexcept>

namespace credwright {

Args CertArgsExtractor::extract(const ArgParser& parser) {
    namespace O = GenerateOptions;
    namespace D = DefaultGenerateOptionValues;
    Args args;
    args.outDir = parser.extractOptionValue<std::string>(O::OUT, D::OUT);
    args.bits = parser.extractOptionValue<int>(O::BITS, D::KEY_BITS_NUM);
    const long days = parser.extractOptionValue<long>(O::DAYS, D::DAYS);
    if (days < MIN_DAYS || days > MAX_DAYS) {
        throw std::invalid_argument("Days must be between " + std::to_string(MIN_DAYS) + " and " +
                                    std::to_string(MAX_DAYS) + ".");
    }
    args.validSeconds = days * 86400;
    args.ca.cn = parser.extractOptionValue<std::string>(O::CA_CN, D::CA_CN);
    args.ca.name = parser.extractOptionValue<std::string>(O::CA_NAME, D::CA_NAME);
    const unsigned int count = parser.extractOptionValue<unsigned int>(O::N, D::N);
    if (count > MAX_CREDENTIALS) {
        throw std::invalid_argument("Credential num must be at most " + std::to_string(MAX_CREDENTIALS) + ".");
    }
    const auto cns = splitJoinedArg(parser, count, O::CN, D::CN_PREFIX);
    const auto names = splitJoinedArg(parser, count, O::NAME, D::NAME_PREFIX);
    for (unsigned int i = 0; i < count; ++i) {
        args.certInfoVec.push_back({cns[i], names[i]});
    }
    return args;
}

std::vector<std::string> CertArgsExtractor::splitJoinedArg(const ArgParser& parser, unsigned int count,
                                                           const Option& option, const std::string& defaultPrefix) {
    auto list = StringUtils::split<std::string>(parser.extractOptionValue<std::string>(option, ""), ',', false);
    if (list.size() > count) {
        throw std::runtime_error("Credential num is " + std::to_string(count) + ", but " + option + " size is " +
                                 std::to_string(list.size()) + ".");
    }
    while (list.size() < count) {
        list.push_back(defaultPrefix + "-" + std::to_string(list.size() + 1));
    }
    return list;
}

}  // namespace credwright
