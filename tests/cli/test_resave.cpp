// orlimba-cli resave and --version, run as a separate process.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct CliRun {
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

CliRun RunCli(const std::string& arguments)
{
    const std::string command = std::string(ORLIMBA_BINARY_DIR) + "/orlimba-cli " + arguments + " 2>&1";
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

std::filesystem::path TempDir()
{
    auto dir = std::filesystem::temp_directory_path() / ("orlimba-cli-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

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
    const auto dir = TempDir();
    const auto in = dir / "in.vzp";
    std::ofstream(in, std::ios::binary) << "<velanza pageWidth=\"210\"><pagina estesa=\"1\"/></velanza>";
    const auto out = dir / "out.vzp";

    CliRun ok = RunCli("resave " + in.string() + " " + out.string());
    EXPECT_EQ(ok.exitCode, 0) << ok.output;
    EXPECT_EQ(Slurp(out), "<velanza paginacorrente=\"0\" numMinPage=\"1\" numMaxPage=\"30\" pageWidth=\"210\" "
                          "pageHeight=\"50\" rifilo=\"2\">\r\n    <dati />\r\n    <pagina estesa=\"1\" "
                          "modo_disegno_esteso=\"0\" />\r\n</velanza>\r\n");

    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<pagina>";
    std::ofstream(dir / "deep.vzp", std::ios::binary) << "<velanza>" << deep;
    std::ofstream(dir / "broken.vzp", std::ios::binary) << "<velanza><pagina></velanza>";
    for (const char* bad : {"missing.vzp", "deep.vzp", "broken.vzp"}) {
        CliRun r = RunCli("resave " + (dir / bad).string() + " " + (dir / "never.vzp").string());
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_NE(r.output.find("Impossibile aprire il progetto."), std::string::npos) << r.output;
        EXPECT_FALSE(std::filesystem::exists(dir / "never.vzp"));
    }
    std::filesystem::remove_all(dir);
}

TEST(CliResave, VersionIsPrinted)
{
    CliRun r = RunCli("--version");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("2.02"), std::string::npos) << r.output;
}
