/*
 * Starts command line tools without a shell, waits for them and reads back the files they write.
 * Arguments therefore need no quoting, and mustRun turns a failed exit status into an exception.
 */
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

// Runs a command line tool with an argument vector; its standard output goes to the file
// given (or is dropped). Returns the exit status.
inline int runTool(const std::vector<std::string>& arguments, const std::string& output = "/dev/null")
{
    std::vector<char*> argv;
    // The pointers borrow the strings of the caller, which outlive the spawn; the list must end
    // with a null pointer.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Searches PATH and returns an error number instead of setting errno.
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        throw std::runtime_error("cannot wait for " + arguments[0]);
    // A tool ended by a signal has no exit status and counts as 128, thus as a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// The same, throwing unless the tool succeeds.
inline void mustRun(const std::vector<std::string>& arguments, const std::string& output = "/dev/null")
{
    if (runTool(arguments, output) != 0) {
        std::string line;
        for (const std::string& argument : arguments)
            line += argument + " ";
        throw std::runtime_error("failed: " + line);
    }
}

// Gives an empty string when the file cannot be opened.
inline std::string fileText(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}
