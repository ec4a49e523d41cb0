// Arbitrary argument vectors (NUL-separated) through parsing and argument extraction.
#include "ArgParser.h"
#include "CertArgsExtractor.h"
#include "GenerateOptions.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args{"credwright"};
    std::string current;
    for (std::size_t i = 0; i < size && args.size() < 64; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    args.push_back(current);
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    try {
        credwright::ArgParser parser;
        parser.addCommand(credwright::CredentialCommands::GENERATE, credwright::GENERATE_COMMAND_OPTIONS);
        parser.addCommand(credwright::CredentialCommands::HELP, {});
        parser.parse(static_cast<int>(argv.size()), argv.data());
        if (parser.getCommand() == credwright::CredentialCommands::GENERATE) {
            credwright::CertArgsExtractor::extract(parser);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
