#include "CredwrightApp.h"

#include "ArgParser.h"
#include "CertArgsExtractor.h"
#include "ConsoleOutput.h"
#include "CredentialHandler.h"
#include "GenerateOptions.h"

#include <exception>

namespace credwright {
namespace {

void generate(const Args& args, std::ostream& out) {
    Credential ca = CredentialHandler::generateCA(args.ca.cn, args.bits, args.validSeconds);
    CredentialHandler::save(ca, args.outDir, args.ca.name);
    printCredentialCreationMessage(args.ca.name, out);
    for (const auto& info : args.certInfoVec) {
        Credential leaf = CredentialHandler::generate(info.cn, args.bits, args.validSeconds, ca);
        CredentialHandler::save(leaf, args.outDir, info.name);
        CredentialHandler::free(leaf);
        printCredentialCreationMessage(info.name, out);
    }
    CredentialHandler::free(ca);
}

}  // namespace

int runCredwright(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    try {
        ArgParser parser;
        parser.addCommand(CredentialCommands::GENERATE, GENERATE_COMMAND_OPTIONS);
        parser.addCommand(CredentialCommands::HELP, {});
        parser.parse(argc, argv);
        if (parser.getCommand() == CredentialCommands::HELP) {
            parser.showHelp(out);
        } else if (parser.getCommand() == CredentialCommands::GENERATE) {
            const Args args = CertArgsExtractor::extract(parser);
            out << args;
            out.flush();
            generate(args, out);
        }
    } catch (const std::exception& e) {
        out.flush();
        printErrorMessage(e.what(), err);
        return CREDWRIGHT_FAILED;
    }
    return CREDWRIGHT_DONE;
}

}  // namespace credwright
