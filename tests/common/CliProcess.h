#pragma once
// Runs the built orlimba-cli as a separate process, as a user would, and
// collects its exit status and everything it printed.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testcli {

// The orlimba-cli of this build tree.
inline std::string CliPath() { return std::string(ORLIMBA_BINARY_DIR) + "/orlimba-cli"; }

// Success when orlimba-cli is built and can be run. A test that runs it
// asserts this first: a missing program is a failure, never a skip.
inline ::testing::AssertionResult CliIsBuilt()
{
    if (::access(CliPath().c_str(), X_OK) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "orlimba-cli is not built: " << CliPath();
}

struct CliRun {
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

// In a forked child: replaces the process with the program at cli, given
// args; exits 127 when it cannot be started.
[[noreturn]] inline void ExecChild(const std::string& cli, const std::vector<std::string>& args)
{
    std::vector<std::string> all{cli};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(cli.c_str(), argv.data());
    ::_exit(127);
}

// arguments are given to the shell as they stand (quote paths with spaces);
// environment, when not empty, is prefixed as "NAME=value ..." assignments.
inline CliRun RunCli(const std::string& arguments, const std::string& environment = {})
{
    const std::string command =
            (environment.empty() ? std::string() : environment + " ") + CliPath() + " " + arguments + " 2>&1";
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

// The output of a run with stdout and stderr kept apart.
struct CliResult {
    int code = -1;
    std::string out, err;
};

// Runs orlimba-cli with exactly these arguments (no shell) and with HOME and
// XDG_CONFIG_HOME in home, so that its settings are the test's own. The two
// output streams go through files in home.
inline CliResult RunCliArgs(const std::vector<std::string>& args, const std::string& home,
                            const std::string& configHome)
{
    const std::string cli = CliPath();
    const std::string outPath = home + "/cli-stdout", errPath = home + "/cli-stderr";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        ExecChild(cli, args);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    auto slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    CliResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    return r;
}

} // namespace testcli
