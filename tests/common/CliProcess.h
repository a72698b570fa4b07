#pragma once
// Runs the built orlimba-cli as a separate process, as a user would, and
// collects its exit status and everything it printed.
#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace testcli {

struct CliRun {
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

// arguments are given to the shell as they stand (quote paths with spaces);
// environment, when not empty, is prefixed as "NAME=value ..." assignments.
inline CliRun RunCli(const std::string& arguments, const std::string& environment = {})
{
    const std::string command = (environment.empty() ? std::string() : environment + " ") + ORLIMBA_BINARY_DIR
        + std::string("/orlimba-cli ") + arguments + " 2>&1";
    CliRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0)
        run.output.append(buf.data(), n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace testcli
