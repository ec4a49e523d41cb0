/*
 * Turns an administrator's iptables template into a script that adds the rules and one that
 * deletes them, and runs such scripts with bash. Generation reads the whole template, builds both
 * texts in one pass and writes the files, the down script first. The template, and a script about
 * to be run, must pass the same ownership and mode check. Failures come back as a false or -1
 * result with the reason in `why`; the console gets the messages meant for the user.
 */
#include "service/capture/FirewallScripts.h"

#include "System/ChildProcess.h"
#include "Utilities/AtomicFile.h"
#include "Utilities/FileDescriptor.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>

namespace {

// An empty word is no number, so a caller never takes a missing position for one.
bool allDigits(const std::string& word) {
    if (word.empty()) {
        return false;
    }
    for (const char c : word) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// " CHAIN N rest" -> " CHAIN rest": a delete names no position.
std::string withoutPosition(const std::string& afterInsert) {
    std::size_t at = afterInsert.find_first_not_of(" \t");
    if (at == std::string::npos) {
        return afterInsert;
    }
    const std::size_t chainEnd = afterInsert.find_first_of(" \t", at);
    if (chainEnd == std::string::npos) {
        return afterInsert;
    }
    const std::size_t numberStart = afterInsert.find_first_not_of(" \t", chainEnd);
    if (numberStart == std::string::npos) {
        return afterInsert;
    }
    std::size_t numberEnd = afterInsert.find_first_of(" \t", numberStart);
    if (numberEnd == std::string::npos) {
        numberEnd = afterInsert.size();
    }
    if (!allDigits(afterInsert.substr(numberStart, numberEnd - numberStart))) {
        return afterInsert;
    }
    return afterInsert.substr(0, chainEnd) + afterInsert.substr(numberEnd);
}

}  // namespace

FirewallScripts makeFirewallScripts(std::istream& templateText, std::ostream& console) {
    FirewallScripts scripts{"#!/bin/sh\n\n", "#!/bin/sh\n\n"};
    std::string line;
    unsigned number = 0;
    while (std::getline(templateText, line)) {
        // Skipped lines count too, so a warning gives the line as an editor shows it.
        ++number;
        std::istringstream words(line);
        std::string first;
        words >> first;
        // Only the first word decides: "/sbin/iptables" is accepted, while "#iptables", blank
        // lines and other commands are passed over silently.
        if (first.find('#') != std::string::npos || first.find("iptables") == std::string::npos) {
            continue;
        }
        // Whatever precedes "iptables" in the first word, such as a directory, is cut off; both
        // scripts call plain "iptables".
        const std::string rule = line.substr(line.find("iptables") + std::strlen("iptables"));
        std::size_t at = rule.find("-A");
        const bool append = at != std::string::npos;
        if (!append) {
            at = rule.find("-I");
        }
        if (at == std::string::npos) {
            console << "WARNING: Wrong iptables rule detected. [line:" << number << "]\n";
            continue;
        }
        const std::string after = rule.substr(at + 2);
        scripts.up += "iptables " + rule + "\n";
        // Options before the action, such as "-t nat", stay in front of -D. An appended rule is
        // deleted by its exact specification; an inserted one must lose its position first,
        // because iptables deletes either by number or by specification, not both.
        scripts.down += "iptables " + rule.substr(0, at) + " -D " + (append ? after : withoutPosition(after)) + "\n";
    }
    scripts.up += "\n";
    scripts.down += "\n";
    return scripts;
}

bool isTrustedScriptFile(const struct stat& info, uid_t owner, std::string& why) {
    if (!S_ISREG(info.st_mode)) {
        why = "not a regular file";
        return false;
    }
    if (info.st_uid != owner) {
        why = "not owned by root";
        return false;
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = "writable by group or others";
        return false;
    }
    return true;
}

namespace {

// Opens a file without following a link and checks it is safe to run as root.
int openTrusted(const std::string& path, std::string& why) {
    // O_NONBLOCK keeps a FIFO at this path from blocking the open until a writer appears; the
    // regular file check then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    struct stat info {};
    // The check uses the open descriptor, so it describes the file that was opened even if the
    // path is replaced meanwhile. `why` is still empty when fstat itself failed, and then errno
    // supplies the reason.
    if (::fstat(fd, &info) != 0 || !isTrustedScriptFile(info, 0, why)) {
        if (why.empty()) {
            why = std::strerror(errno);
        }
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool readFirewallTemplate(const std::string& path, FirewallScripts& scripts, std::ostream& console,
                          std::string& why) {
    Utilities::FileDescriptor fd(openTrusted(path, why));
    if (fd.get() < 0) {
        return false;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            why = std::strerror(errno);
            return false;
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    // Parsing starts only after the last byte was read, so a read error leaves `scripts`
    // untouched.
    std::istringstream lines(text);
    scripts = makeFirewallScripts(lines, console);
    return true;
}

bool writeFirewallScript(const std::string& path, const std::string& text, std::string& why) {
    Utilities::AtomicFileOptions options;
    options.mode = 0700;
    // The mode is forced because the script needs exactly 0700, also when it replaces an existing
    // file.
    options.forceMode = true;
    options.followLink = false;
    try {
        Utilities::replaceFileAtomically(path, text.data(), text.size(), options);
        return true;
    } catch (const std::exception& failure) {
        why = failure.what();
        return false;
    }
}

int generate_scripts(const std::string& templatePath, const std::string& upScript, const std::string& downScript,
                     FirewallScripts& scripts, std::ostream& console, std::string& why) {
    std::ostringstream warnings;
    const bool read = readFirewallTemplate(templatePath, scripts, warnings, why);
    console << warnings.str();
    if (!read) {
        console << "ERROR: can't open " << templatePath << " (" << why << ")\n" << std::flush;
        why = templatePath + ": " + why;
        return -1;
    }
    // The down script goes first, so an up script is never written without its counterpart. If
    // either write fails, the down script is deleted.
    if (!writeFirewallScript(downScript, scripts.down, why) || !writeFirewallScript(upScript, scripts.up, why)) {
        console << "ERROR: can't open tmp scripts to write!\n" << std::flush;
        ::unlink(downScript.c_str());
        return -1;
    }
    console << std::flush;
    return 0;
}

bool run_script(const std::string& path, std::string& why) {
    {
        Utilities::FileDescriptor fd(openTrusted(path, why));
        if (fd.get() < 0) {
            return false;
        }
    }
    const quilox::detail::ChildRun run = quilox::detail::runChild({"/bin/bash", path}, true);
    if (!run.started || !run.waited) {
        why = "bash could not be run";
        return false;
    }
    // A script killed by a signal counts as failed, like one with a nonzero exit status.
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
        why = run.output.empty() ? "the script failed" : run.output;
        return false;
    }
    return true;
}
