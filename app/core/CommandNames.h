#pragma once
// Names of the commands of the command table for scripts ("page-new",
// "group", "align-left", "undo"): lower case words joined by "-", one name
// per command, made from the command's identifier.
#include <string>

namespace app {

// The command's name; empty for an identifier that is not in the table.
std::string CommandName(int id);
// The identifier a name stands for; 0 when no command has that name.
int CommandIdByName(const std::string& name);

} // namespace app
