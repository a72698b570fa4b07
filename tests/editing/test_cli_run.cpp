// orlimba-cli run PROJECT SCRIPT, run as the user runs it, on a small signed
// project whose photographs are 3:2 pictures.
#include "app/core/CommandNames.h"
#include "app/core/CommandTable.h"
#include "imaging/CryptoEngine.h"
#include "model/Nodes.h"
#include "model/ProjectFile.h"
#include "model/ProjectLock.h"
#include "tests/common/CliProcess.h"
#include "tests/common/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

using testutil::ReadFile;
using testutil::TempFolder;
using testutil::WriteFile;
namespace fs = std::filesystem;

namespace {

using Result = testcli::CliResult;

// A 24-bit BMP of the given size (grey pixels).
std::string Bmp(int width, int height)
{
    // Each row of 3-byte pixels is rounded up to a multiple of 4: width 300 gives 900 bytes, and
    // width 30 gives 90, rounded up to 92.
    const int row = (width * 3 + 3) & ~3;
    // 54 header bytes plus the rows, for example 54 + 92 × 20 = 1894 bytes for a 30 × 20 picture.
    const int size = 54 + row * height;
    // Every byte starts as 0x80, so the pixels are grey; the header then overwrites the first 54
    // bytes.
    std::string b(size_t(size), '\x80');
    // Writes v little-endian into the given number of bytes, starting at offset at.
    auto put = [&b](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    // The 14-byte file header holds the signature, the total size, a reserved zero and the offset
    // 54 where the pixels start.
    b[0] = 'B';
    b[1] = 'M';
    put(2, uint32_t(size), 4);
    put(6, 0, 4);
    put(10, 54, 4);
    // The 40-byte information header holds its size, the width, a positive height so rows run
    // bottom-up, one plane, 24 bits per pixel, no compression and the size of the pixel data.
    put(14, 40, 4);
    put(18, uint32_t(width), 4);
    put(22, uint32_t(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(30, 0, 4);
    put(34, uint32_t(row * height), 4);
    put(38, 2835, 4);
    put(42, 2835, 4);
    put(46, 0, 4);
    put(50, 0, 4);
    return b;
}

// Page 1 places the picture 1.bmp twice and page 2 is empty; these positions and scales are what
// print-state shows when nothing has moved.
const char* kProject = "<velanza paginacorrente=\"0\" numMinPage=\"1\" numMaxPage=\"30\" pageWidth=\"300\" "
                       "pageHeight=\"200\" rifilo=\"2\">\n"
                       "<pagina estesa=\"0\" modo_disegno_esteso=\"0\">\n"
                       "<immagine name=\"1.bmp\" pos_x=\"-0.3\" pos_y=\"0.1\" scale_x=\"0.2\" scale_y=\"0.3\" "
                       "rotation=\"0\" red=\"1\" green=\"1\""
                       " blue=\"1\" brightness=\"1\" contrast=\"0.5\" saturation=\"1\" alpha=\"1\" />\n"
                       "<immagine name=\"1.bmp\" pos_x=\"0.2\" pos_y=\"-0.1\" scale_x=\"0.4\" scale_y=\"0.2\" "
                       "rotation=\"0\" red=\"1\" green=\"1\""
                       " blue=\"1\" brightness=\"1\" contrast=\"0.5\" saturation=\"1\" alpha=\"1\" />\n"
                       "</pagina>\n"
                       "<pagina estesa=\"0\" modo_disegno_esteso=\"0\" />\n"
                       "</velanza>\n";

class CliRunTest : public ::testing::Test {
protected:
    // Each test gets a new key, a settings file naming it, a project folder with one 300 × 200
    // picture listed in immagini.xml, and the tree of kProject saved and signed with that key.
    void SetUp() override
    {
        m_cli = testcli::CliPath();
        ASSERT_TRUE(testcli::CliIsBuilt());
        std::string error;
        ASSERT_TRUE(imaging::CCryptoEngine::WriteNewKeyFile(m_key, 1024, error)) << error;
        fs::create_directories(m_dir / "config/Calvodis");
        // Spaces in the group and key names are written as %20.
        WriteFile(m_dir / "config/Calvodis/orlimba.conf", "[Program%20Settings]\nKey%20File=" + m_key + "\n");
        fs::create_directories(m_project + "/img");
        fs::create_directories(m_project + "/rif");
        WriteFile(m_project + "/img/1.bmp", Bmp(300, 200));
        // refCount is written as 0 even though the tree places 1.bmp twice; the tests below read
        // it again after a run has saved.
        WriteFile(m_project + "/immagini.xml",
                  "<immagini lastThumb=\"1\" lastRif=\"1\">\n<immagine nome=\"a.bmp\" thumb=\"1.bmp\" tipo=\"1\""
                  " riferimento=\"1.bmp\" refCount=\"0\" />\n</immagini>\n");
        auto album = model::TreeFromText(kProject, nullptr);
        ASSERT_TRUE(album);
        ASSERT_TRUE(model::SaveTree(ProjectFile(), *album));
        imaging::CCryptoEngine crypto;
        ASSERT_TRUE(crypto.AcquireProvider() && crypto.LoadKey(m_key));
        ASSERT_TRUE(crypto.SignFile(ProjectFile()));
    }

    std::string ProjectFile() const { return m_project + "/velanza.vzp"; }
    std::string Signature() const { return ReadFile(m_project + "/velanza.sig"); }

    // Each call overwrites the same script file and runs the CLI in m_dir, with m_dir/config as
    // its settings.
    Result Run(const std::string& script)
    {
        const std::string scriptPath = m_dir / "script.txt";
        WriteFile(scriptPath, script);
        return testcli::RunCliArgs({"run", m_project, scriptPath}, m_dir.path(), m_dir / "config");
    }

    TempFolder m_dir;
    std::string m_cli;
    // Both are built from m_dir, which is declared before them and so already exists when they are
    // set.
    std::string m_key = m_dir / "test.key";
    std::string m_project = m_dir / "Rossi";
};

TEST_F(CliRunTest, AlignsWithThePicturesNaturalSizeAndSavesSigned)
{
    // Left bounds: -0.3 - 0.2 x 1.5 / 2 and 0.2 - 0.4 x 1.5 / 2 = -0.1, so
    // the first photograph moves to x = -0.1 + 0.15 = 0.05 (natural width 1.5).
    Result r = Run("select 0 1\ncmd 33028\nprint-state\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "page 1 cover 0 extension 0 mode 0 | immagine 0.050000 0.100000 0.200000 0.300000 0.000000"
                     " | immagine 0.200000 -0.100000 0.400000 0.200000 0.000000\n"
                     "page 2 cover 0 extension 0 mode 0\n");
    imaging::CCryptoEngine crypto;
    ASSERT_TRUE(crypto.AcquireProvider() && crypto.LoadKey(m_key));
    // The changed project was signed again with the same key.
    EXPECT_TRUE(crypto.VerifyFile(ProjectFile()).ok());
    auto saved = model::LoadTree(ProjectFile(), nullptr);
    ASSERT_TRUE(saved);
    EXPECT_NEAR(saved->Page(0)->Child(0)->GetX(), 0.05f, 1e-6f);
    // The count written as 0 in SetUp now reads 2, one for each photograph on page 1.
    EXPECT_NE(ReadFile(m_project + "/immagini.xml").find("refCount=\"2\""), std::string::npos);
}

TEST_F(CliRunTest, DisabledAndUnavailableCommandsChangeNothing)
{
    const std::string signature = Signature();
    // Each command that cannot run is reported on its own line by its number, including the undo
    // with nothing to undo, and the script carries on.
    Result r = Run("cmd 33059\ncmd 32997\nselect 1\nundo\ncmd 33069\npage 2\nprint-state\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "disabled 33059\nunavailable 32997\ndisabled 57643\ndisabled 33069\n"
                     "page 1 cover 0 extension 0 mode 0 | immagine -0.300000 0.100000 0.200000 0.300000 0.000000"
                     " | immagine 0.200000 -0.100000 0.400000 0.200000 0.000000\n"
                     "page 2 cover 0 extension 0 mode 0\n");
    EXPECT_EQ(Signature(), signature) << "nothing changed, nothing saved";
}

TEST_F(CliRunTest, ShiftAndUndoRedo)
{
    // The shift form gives the first photograph the second one's scale (0.4, 0.2). Undo brings
    // back 0.2, 0.3, and redo applies the change again before the last command.
    Result r = Run("select 0 1\ncmd 33069 shift\nprint-state\nundo\nprint-state\nredo\ncmd 33097\nprint-state\n");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string matched = "immagine -0.300000 0.100000 0.400000 0.200000 0.000000";
    const std::string original = "immagine -0.300000 0.100000 0.200000 0.300000 0.000000";
    // Each search starts where the previous one matched, so the three states must appear in this
    // order.
    const size_t first = r.out.find(matched);
    ASSERT_NE(first, std::string::npos) << r.out;
    const size_t second = r.out.find(original, first);
    ASSERT_NE(second, std::string::npos) << r.out;
    // After the last command, page 1 shows extension 2 and still carries the redone scale.
    EXPECT_NE(r.out.find("page 1 cover 0 extension 2 mode 0 | " + matched, second), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("page 2 cover 0 extension 1 mode 0"), std::string::npos) << r.out;
}

TEST_F(CliRunTest, ScriptErrorsStopWithTheLineNumber)
{
    struct Case {
        const char* script;
        const char* where;
    } cases[] = {
            {"select 0\n\ncmd 33062\nfrobnicate\n", ":4:"},
            {"page 3\n", ":1:"},
            {"select 0 7\n", ":1:"},
            {"cmd 99999\n", ":1:"},
            {"cmd 33069 ctrl\n", ":1:"},
    };
    const std::string project = ReadFile(ProjectFile());
    for (const Case& c : cases) {
        Result r = Run(c.script);
        EXPECT_EQ(r.code, 2) << c.script;
        EXPECT_NE(r.err.find(c.where), std::string::npos) << c.script << r.err;
        EXPECT_EQ(ReadFile(ProjectFile()), project) << "a stopped script saves nothing";
    }
}

TEST_F(CliRunTest, CommandsRunByNameOrByNumber)
{
    // The number, the name after cmd, the bare name and the name with shift must all print exactly
    // what the first form prints.
    const char* forms[] = {"cmd 33028", "cmd align-left", "align-left", "cmd align-left shift"};
    std::string first;
    for (const char* form : forms) {
        const Result r = Run(std::string("select 0 1\n") + form + "\nprint-state\nundo\n");
        ASSERT_EQ(r.code, 0) << form << ": " << r.err;
        if (first.empty())
            first = r.out;
        EXPECT_EQ(r.out, first) << form;
    }
    // The shared output is the aligned state traced in the first test.
    EXPECT_NE(first.find("immagine 0.050000 0.100000"), std::string::npos) << first;
    // A disabled command is reported by its number whichever way it was named.
    const Result disabled = Run("page-move-earlier\n");
    // The name is reported as 33059, the same number the disabled-commands test got from cmd
    // 33059.
    EXPECT_EQ(disabled.out, "disabled 33059\n");
}

TEST_F(CliRunTest, ListNamesEveryCommandAndScriptsPointToIt)
{
    // --list needs no project and exits 0.
    const Result list = testcli::RunCliArgs({"run", "--list"}, m_dir.path(), m_dir / "config");
    ASSERT_EQ(list.code, 0) << list.err;
    // Every command of the table, with its number and its Italian menu text.
    const size_t commands = list.out.find("\nCommands");
    ASSERT_NE(commands, std::string::npos) << list.out;
    for (const app::CommandDef& c : app::CommandTable()) {
        const std::string name = app::CommandName(c.id);
        // Each command line starts after a newline with two spaces and the name, and is searched
        // for only after the Commands heading.
        const size_t at = list.out.find("\n  " + name + " ", commands);
        ASSERT_NE(at, std::string::npos) << name;
        // Takes the whole line, from just after its newline up to the next one.
        const std::string line = list.out.substr(at + 1, list.out.find('\n', at + 1) - at - 1);
        EXPECT_NE(line.find(" " + std::to_string(c.id)), std::string::npos) << line;
        // Only commands that have a menu text are checked for it.
        if (c.textId) {
            EXPECT_NE(line.find(app::PlainMenuText(app::CommandText(c.id)).toStdString()), std::string::npos) << line;
        }
    }
    EXPECT_NE(list.out.find("  group "), std::string::npos);
    EXPECT_NE(list.out.find("Unisci"), std::string::npos) << list.out;

    // Each of these is wrong as a first line: the run exits with 2 and a one-line error, marked
    // :1:, that points to the list.
    for (const char* script : {"help\n", "frobnicate\n", "cmd page-nuova\n", "cmd\n"}) {
        const Result r = Run(script);
        EXPECT_EQ(r.code, 2) << script;
        EXPECT_NE(r.err.find(":1: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("'orlimba-cli run --list'"), std::string::npos) << script << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    }
}

TEST_F(CliRunTest, AddPhotoPlacesAPhotographAsTheDropDoes)
{
    // Centred and a third of the page high by default; the entry is named
    // by its thumb or by the name it was imported under.
    Result r = Run("page 2\nadd-photo a.bmp\nadd-photo 1.bmp 0.25 -0.125 0.5\nprint-state\n");
    ASSERT_EQ(r.code, 0) << r.err;
    // The default photograph gets scale 1/3 on both axes; the one given HEIGHT 0.5 gets 0.5 on
    // both, placed at the X and Y given.
    EXPECT_NE(r.out.find("page 2 cover 0 extension 0 mode 0 | immagine 0.000000 0.000000 0.333333 0.333333 "
                         "0.000000 | immagine 0.250000 -0.125000 0.500000 0.500000 0.000000\n"),
              std::string::npos)
            << r.out;
    EXPECT_NE(ReadFile(m_project + "/immagini.xml").find("refCount=\"4\""), std::string::npos)
            << "two placed before, two added";
    imaging::CCryptoEngine crypto;
    ASSERT_TRUE(crypto.AcquireProvider() && crypto.LoadKey(m_key));
    EXPECT_TRUE(crypto.VerifyFile(ProjectFile()).ok());
    auto saved = model::LoadTree(ProjectFile(), nullptr);
    ASSERT_TRUE(saved);
    // The saved and re-signed tree has both new photographs on page 2.
    ASSERT_EQ(saved->Page(1)->ChildCount(), 2u);

    // With one photograph selected the drop gives it the new picture.
    r = Run("select 0\nadd-photo 1.bmp 0.4 0.4\nprint-state\n");
    ASSERT_EQ(r.code, 0) << r.err;
    // The selected photograph keeps its own position and scale; the X and Y given are not applied
    // to it.
    EXPECT_NE(r.out.find("page 1 cover 0 extension 0 mode 0 | immagine -0.300000 0.100000 0.200000 0.300000"),
              std::string::npos)
            << r.out;

    struct Bad {
        const char* line;
        const char* says;
    } bad[] = {
            {"add-photo", "give NAME"},
            {"add-photo a.bmp 0.1", "X and Y together"},
            {"add-photo a.bmp left 0", "X must be a number"},
            {"add-photo a.bmp 0 0,5", "Y must be a number"},
            {"add-photo a.bmp 0 0 0", "HEIGHT must be a number above 0"},
            {"add-photo a.bmp 0 0 -1", "HEIGHT must be a number above 0"},
            {"add-photo a.bmp 0 0 nan", "HEIGHT must be a number above 0"},
            {"add-photo b.bmp", "the image list has no photograph b.bmp"},
    };
    const std::string project = ReadFile(ProjectFile());
    for (const Bad& b : bad) {
        r = Run(std::string("page 2\n") + b.line + "\n");
        EXPECT_EQ(r.code, 2) << b.line;
        EXPECT_NE(r.err.find(":2: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(b.says), std::string::npos) << b.line << ": " << r.err;
        EXPECT_EQ(ReadFile(ProjectFile()), project) << b.line;
    }
}

// While another program holds the project, every command that would change
// it is refused at once and changes nothing; commands that only read it work.
TEST_F(CliRunTest, WritersAreRefusedWhileAnotherProgramHoldsTheProject)
{
    // Five writing commands, each given what it needs: a script that changes the project, a new
    // picture, a folder laid out with a cd.xml and its picture, and the project file to sign.
    const std::string script = m_dir / "script.txt", picture = m_dir / "new.bmp", cd = m_dir / "cd";
    WriteFile(script, "cmd 33054\n");
    WriteFile(picture, Bmp(30, 20));
    fs::create_directories(cd);
    WriteFile(cd + "/cd.xml", "<cd cdKey=\"K\"><img nome=\"new.bmp\" /></cd>");
    WriteFile(cd + "/new.bmp", Bmp(30, 20));
    const std::vector<std::vector<std::string>> writers = {
            {"run", m_project, script}, {"import", m_project, picture}, {"import-cd", m_project, cd},
            {"fill", m_project},        {"sign", ProjectFile()},
    };
    const std::string project = ReadFile(ProjectFile()), signature = Signature(),
                      list = ReadFile(m_project + "/immagini.xml");
    // This test process holds the lock, so each CLI run is refused with this process's id in its
    // message.
    auto held = model::CProjectLock::Acquire(m_project, model::CProjectLock::Wait::No);
    ASSERT_TRUE(held);
    for (const auto& args : writers) {
        const Result r = testcli::RunCliArgs(args, m_dir.path(), m_dir / "config");
        // Refused writers exit with 1, unlike script errors, which exit with 2.
        EXPECT_EQ(r.code, 1) << args[0] << ": " << r.err;
        EXPECT_NE(r.err.find("project in use by another program (process " + std::to_string(::getpid()) + ")"),
                  std::string::npos)
                << args[0] << ": " << r.err;
        EXPECT_EQ(ReadFile(ProjectFile()), project) << args[0];
        EXPECT_EQ(Signature(), signature) << args[0];
        EXPECT_EQ(ReadFile(m_project + "/immagini.xml"), list) << args[0];
    }
    // No imported picture was copied into the project's folders either.
    EXPECT_FALSE(fs::exists(m_project + "/rif/2.bmp"));
    EXPECT_FALSE(fs::exists(m_project + "/img/2.jpg"));
    EXPECT_FALSE(fs::exists(m_project + "/img/2.bmp"));
    // save-template only reads the project, so it runs while the lock is held.
    const Result reader =
            testcli::RunCliArgs({"save-template", m_project, m_dir / "t.vzt"}, m_dir.path(), m_dir / "config");
    EXPECT_EQ(reader.code, 0) << reader.err;
    // Once the holder lets go, the same command goes through.
    held.reset();
    // Only this process held the lock, so the first writer now saves.
    EXPECT_EQ(testcli::RunCliArgs(writers[0], m_dir.path(), m_dir / "config").code, 0);
}

// orlimba-cli started in the background with its settings in home; its
// output goes to files named after tag.
class BackgroundCli {
public:
    // Forks and returns at once in the parent, so several CLI processes can run together; the
    // files and pid are kept for Wait.
    BackgroundCli(const std::vector<std::string>& args, const std::string& home, const std::string& tag)
        : m_out(home + "/" + tag + ".out")
        , m_err(home + "/" + tag + ".err")
    {
        const std::string cli = std::string(ORLIMBA_BINARY_DIR) + "/orlimba-cli";
        m_pid = ::fork();
        // The child sends its standard output and error to the two files, points HOME and
        // XDG_CONFIG_HOME at home, then runs the CLI.
        if (m_pid == 0) {
            ::dup2(::open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            ::dup2(::open(m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
            testcli::ExecChild(cli, args);
        }
    }
    pid_t Pid() const { return m_pid; }
    // Blocks until the child ends, so both files are complete when they are read; an end by signal
    // gives code -1.
    Result Wait()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        Result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = ReadFile(m_out);
        r.err = ReadFile(m_err);
        return r;
    }

private:
    pid_t m_pid = -1;
    std::string m_out, m_err;
};

// Two writers started together on one project, many times over: one adds
// one page, the other two. Whatever the interleaving, the project opens and
// holds exactly the pages of the writers that said they succeeded; without
// --wait a refused writer says who holds the project, with --wait both get
// their turn.
TEST_F(CliRunTest, TwoWritersAtOnceNeverLoseOrBreakTheProject)
{
    // ORLIMBA_WRITER_RUNS raises the count for a longer trial.
    const char* runsSetting = std::getenv("ORLIMBA_WRITER_RUNS");
    // A setting that is absent, not a number or not above 0 keeps 20 runs for each mode.
    const int kRunsEach = runsSetting && std::atoi(runsSetting) > 0 ? std::atoi(runsSetting) : 20;
    const std::string oneScript = m_dir / "one.txt", twoScript = m_dir / "two.txt";
    WriteFile(oneScript, "cmd 33054\n");
    WriteFile(twoScript, "cmd 33054\ncmd 33054\n");
    const std::string project = ReadFile(ProjectFile()), signature = Signature();
    imaging::CCryptoEngine crypto;
    ASSERT_TRUE(crypto.AcquireProvider() && crypto.LoadKey(m_key));
    int refused = 0, withHolder = 0;
    for (const bool wait : {false, true}) {
        for (int run = 0; run < kRunsEach; ++run) {
            // Each run starts again from the same signed two-page project, so page counts from
            // different runs never add up.
            WriteFile(ProjectFile(), project);
            WriteFile(m_project + "/velanza.sig", signature);
            std::vector<std::string> one{"run", m_project, oneScript}, two{"run", m_project, twoScript};
            if (wait) {
                one.push_back("--wait");
                two.push_back("--wait");
            }
            // Both processes start back to back, so which one gets the lock first varies from run
            // to run.
            BackgroundCli a(one, m_dir.path(), "a"), b(two, m_dir.path(), "b");
            const Result ra = a.Wait(), rb = b.Wait();
            const std::string where = std::string(wait ? "--wait" : "no wait") + " run " + std::to_string(run);
            // A refused writer can only have been refused by the other one, whose id is paired
            // with its result here.
            for (const auto& [r, holder] : {std::pair{&ra, b.Pid()}, std::pair{&rb, a.Pid()}}) {
                if (r->code == 0)
                    continue;
                // With --wait a writer waits its turn, so a refusal is allowed only without it.
                EXPECT_FALSE(wait) << where << ": " << r->err;
                EXPECT_EQ(r->code, 1) << where << ": " << r->err;
                EXPECT_NE(r->err.find("project in use by another program"), std::string::npos)
                        << where << ": " << r->err;
                // The holder is named when it is known (it may let go while
                // the refused writer looks), and then it is the other writer.
                const size_t named = r->err.find("(process ");
                if (named != std::string::npos) {
                    EXPECT_EQ(r->err.find("(process " + std::to_string(holder) + ")"), named)
                            << where << ": " << r->err;
                    ++withHolder;
                }
                ++refused;
            }
            EXPECT_TRUE(ra.code == 0 || rb.code == 0) << where << ": one writer always gets the project";
            // Whatever the order, the saved file carries a valid signature and loads.
            ASSERT_TRUE(crypto.VerifyFile(ProjectFile()).ok()) << where << ": " << crypto.GetErrorText();
            auto saved = model::LoadTree(ProjectFile(), nullptr);
            ASSERT_TRUE(saved) << where;
            // Two starting pages, plus one for a and two for b when they succeeded: both
            // succeeding gives 5, only b gives 4, and only a gives 3.
            EXPECT_EQ(saved->PageCount(), 2 + (ra.code == 0 ? 1 : 0) + (rb.code == 0 ? 2 : 0)) << where;
        }
    }
    // refused counts refusals over the runs without --wait, and withHolder counts those that named
    // the other writer.
    std::cout << "two writers: " << refused << " of " << kRunsEach << " runs without --wait had one refused, "
              << withHolder << " of them naming the holder\n";
}

} // namespace
