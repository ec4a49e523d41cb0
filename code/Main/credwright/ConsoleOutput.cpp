#include "ConsoleOutput.h"

#include "CertArgs.h"
#include "TextTable.h"

namespace credwright {
namespace {
constexpr const char* RED = "\033[31m";
constexpr const char* GREEN = "\033[32m";
constexpr const char* YELLOW = "\033[33m";
constexpr const char* WHITE = "\033[97m";
constexpr const char* RESET = "\033[0m";
}  // namespace

std::ostream& operator<<(std::ostream& out, const Args& args) {
    out << YELLOW << "Credentials Info\n" << RESET;
    TextTable table('-', '|', '+');
    const auto row = [&table](const std::string& label, const std::string& value) {
        table.add(label);
        table.add(value);
        table.endOfRow();
    };
    row("Out Dir", args.outDir.string());
    row("Bits", std::to_string(args.bits));
    row("Valid Seconds", std::to_string(args.validSeconds));
    row(args.ca.name + " CN", args.ca.cn);
    for (const auto& info : args.certInfoVec) {
        row(info.name + " CN", info.cn);
    }
    return out << table << "\n";
}

void printCredentialCreationMessage(const std::string& name, std::ostream& out) {
    out << GREEN << "Credential" << RESET << WHITE << " '" << name << "' " << RESET << GREEN << "created.\n" << RESET;
}

void printErrorMessage(const std::string& text, std::ostream& err) {
    err << RED << "Error: " << text << "\n" << RESET;
}

}  // namespace credwright
