#pragma once
// Sub-commands of orlimba-cli. Each cmd_*.cpp defines its commands and
// registers them with a static CliRegistration; main.cpp dispatches.
#include <functional>
#include <string>
#include <vector>

namespace cli {

using Args = std::vector<std::string>;

struct Command {
    std::string name;
    std::string usage;                   // one line: "name ARGS..." shown by --help
    std::function<int(const Args&)> run; // returns the process exit code
};

const std::vector<Command>& commands();

struct CliRegistration {
    explicit CliRegistration(Command command);
};

// Helpers shared by the commands.
int usageError(const std::string& usage); // prints "usage: orlimba-cli USAGE", returns 2
// Finds "--name VALUE" in args; removes both from args when found.
bool takeOption(Args& args, const std::string& name, std::string& value);
// Finds a flag "--name"; removes it from args when found.
bool takeFlag(Args& args, const std::string& name);

// Text from a project or another file made fit for one line of a terminal:
// control characters (C0, DEL, C1), the line and paragraph separators and
// the bidirectional controls are written as escapes ("\n", "\t", "\x1B",
// "\u202E"), a backslash as "\\", and a byte that is no UTF-8 as "\xHH",
// so nothing it holds can start a line or steer the terminal.
std::string shown(const std::string& text);

} // namespace cli
