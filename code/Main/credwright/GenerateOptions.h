#pragma once

#include "ArgParser.h"

namespace credwright {

namespace CredentialCommands {
inline const Command GENERATE = "generate";
inline const Command HELP = "help";
}  // namespace CredentialCommands

namespace GenerateOptions {
inline const Option OUT = "out";
inline const Option CA_CN = "ca-cn";
inline const Option CA_NAME = "ca-name";
inline const Option N = "n";
inline const Option CN = "cn";
inline const Option NAME = "name";
inline const Option BITS = "bits";
inline const Option DAYS = "days";
}  // namespace GenerateOptions

namespace DefaultGenerateOptionValues {
inline const std::string OUT = ".";
inline const std::string CA_CN = "CA-CN";
inline const std::string CA_NAME = "ca";
constexpr unsigned int N = 0;
inline const std::string CN_PREFIX = "SideCN";
inline const std::string NAME_PREFIX = "side";
constexpr int KEY_BITS_NUM = 2048;
constexpr long DAYS = 3650;
}  // namespace DefaultGenerateOptionValues

inline const Options GENERATE_COMMAND_OPTIONS = {
    {GenerateOptions::OUT, {true, true}},  {GenerateOptions::CA_CN, {true, true}},
    {GenerateOptions::CA_NAME, {true, true}}, {GenerateOptions::N, {false, true}},
    {GenerateOptions::CN, {true, true}},   {GenerateOptions::NAME, {true, true}},
    {GenerateOptions::BITS, {true, true}}, {GenerateOptions::DAYS, {true, true}},
};

}  // namespace credwright
