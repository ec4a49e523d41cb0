// The firewall scripts made from the administrator's template: one adds the rules, one
// removes them.
#pragma once

#include <sys/stat.h>

#include <istream>
#include <ostream>
#include <string>

constexpr const char* NETFILTER_TEMPLATE = "/etc/xant/netfilter.template";
constexpr const char* UP_SCRIPT = "/var/run/quiloxup.sh";
constexpr const char* DOWN_SCRIPT = "/var/run/quiloxdown.sh";

struct FirewallScripts {
    std::string up;
    std::string down;
};

// Turns template lines into the two scripts; a rule with neither "-A" nor "-I" is reported
// on the console with its line number and left out.
FirewallScripts makeFirewallScripts(std::istream& templateText, std::ostream& console);
// A file run as root must be a regular file owned by the given user and writable by nobody else.
bool isTrustedScriptFile(const struct stat& info, uid_t owner, std::string& why);
// Reads the template without following a link and checks it; false with the reason otherwise.
bool readFirewallTemplate(const std::string& path, FirewallScripts& scripts, std::ostream& console,
                          std::string& why);
// Writes one script atomically, mode 0700, replacing a link rather than following it.
bool writeFirewallScript(const std::string& path, const std::string& text, std::string& why);
// Makes the up and down scripts from the template and writes both: 0, or -1 with the reason
// in `why` after "ERROR: can't open <template>" or "ERROR: can't open tmp scripts to write!"
// on the console (then no down script is left).
int generate_scripts(const std::string& templatePath, const std::string& upScript, const std::string& downScript,
                     FirewallScripts& scripts, std::ostream& console, std::string& why);
// Runs a script file with bash when it is trusted; false when it is missing, refused or fails,
// with the script's output or the refusal in `why`.
bool run_script(const std::string& path, std::string& why);
