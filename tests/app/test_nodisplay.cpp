// Started where no display can be reached, the program says so in one line
// and ends with status 1 (not Qt's abort).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/wait.h>

namespace {

TEST(NoDisplay, OneLineAndStatusOne)
{
    const std::string program = std::string(ORLIMBA_BINARY_DIR) + "/orlimba";
    if (!std::filesystem::exists(program))
        GTEST_SKIP() << "built without the program";
    // Each case pairs a label for failure messages with an env prefix that shapes the program's
    // environment.
    struct Case {
        const char* what;
        const char* environment;
    };
    // The first case removes every display variable. The second leaves DISPLAY pointing at a
    // display number that is meant to have no server behind it.
    const Case cases[] = {
            {"no DISPLAY", "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"},
            {"display without a server", "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:8765"},
    };
    for (const Case& c : cases) {
        // XDG_RUNTIME_DIR is fixed to /tmp. "2>&1" merges the error stream into the pipe, so the
        // message is captured whichever stream it is written to.
        const std::string command = std::string(c.environment) + " XDG_RUNTIME_DIR=/tmp " + program + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_TRUE(pipe);
        std::string output;
        std::array<char, 4096> buf;
        size_t n;
        // Reads until end of file, so the comparison below sees all of the output.
        while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0)
            output.append(buf.data(), n);
        // pclose returns the shell's wait status. If the program was killed by a signal, such as
        // an abort, WIFEXITED is false.
        const int status = ::pclose(pipe);
        ASSERT_TRUE(WIFEXITED(status)) << c.what << ": ended by a signal";
        EXPECT_EQ(WEXITSTATUS(status), 1) << c.what;
        // The output must be exactly this one line and nothing else.
        EXPECT_EQ(output, "orlimba: this program needs a display (set DISPLAY, or start it under xvfb-run)\n")
                << c.what;
    }
}

} // namespace
