#pragma once
// Runs a print job in the foreground of a command: its progress on stderr
// ("orlimba-cli: COMMAND: page N", "... 40% (2/5 tiles)"), and Ctrl+C
// cancels it after the row of tiles it is drawing, as "Interrompi" does.
#include <string>

namespace render {
class CPrintJob;
}

namespace cli {

// Starts the job and returns when it has ended, however it ended.
void RunPrintJob(render::CPrintJob& job, const std::string& command);

} // namespace cli
