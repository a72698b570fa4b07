// orlimba-cli resave and --version, run as a separate process.
#include "tests/common/CliProcess.h"
#include "tests/common/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using testcli::CliRun;
using testcli::RunCli;

// Reads the file in binary mode, so the CRLF line ends of the expected text are compared byte for
// byte.
std::string Slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST(CliResave, WritesTheCanonicalFormAndRefusesWhatItCannotRead)
{
    const testutil::TempFolder dir;
    const auto in = dir / "in.vzp";
    // The input sets only pageWidth and one pagina attribute; the expected output fills in the
    // remaining attributes in a fixed order and adds an empty dati element.
    std::ofstream(in, std::ios::binary) << "<velanza pageWidth=\"210\"><pagina estesa=\"1\"/></velanza>";
    const auto out = dir / "out.vzp";

    CliRun ok = RunCli("resave " + in.string() + " " + out.string());
    EXPECT_EQ(ok.exitCode, 0) << ok.output;
    // The canonical form uses four-space indents, CRLF line ends and self-closing tags with a
    // space before the slash.
    EXPECT_EQ(Slurp(out), "<velanza paginacorrente=\"0\" numMinPage=\"1\" numMaxPage=\"30\" pageWidth=\"210\" "
                          "pageHeight=\"50\" rifilo=\"2\">\r\n    <dati />\r\n    <pagina estesa=\"1\" "
                          "modo_disegno_esteso=\"0\" />\r\n</velanza>\r\n");

    std::string deep;
    // Opens 5000 nested pagina elements that are never closed, inside an unclosed velanza root.
    for (int i = 0; i < 5000; ++i)
        deep += "<pagina>";
    std::ofstream(dir / "deep.vzp", std::ios::binary) << "<velanza>" << deep;
    std::ofstream(dir / "broken.vzp", std::ios::binary) << "<velanza><pagina></velanza>";
    // The three inputs are a file that does not exist, a file nested too deep and a file with a
    // mismatched closing tag. Each must give exit code 3, the message and no output file.
    for (const char* bad : {"missing.vzp", "deep.vzp", "broken.vzp"}) {
        CliRun r = RunCli("resave " + (dir / bad).string() + " " + (dir / "never.vzp").string());
        EXPECT_EQ(r.exitCode, 3) << bad; // a project that cannot be opened
        EXPECT_NE(r.output.find("Impossibile aprire il progetto."), std::string::npos) << r.output;
        EXPECT_FALSE(std::filesystem::exists(dir / "never.vzp"));
    }
}

TEST(CliResave, VersionIsPrinted)
{
    // RunCli merges stderr into the output, so the version may be printed on either stream.
    CliRun r = RunCli("--version");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("2.02"), std::string::npos) << r.output;
}
