// The program's signing key: every build installs the key kept with the
// sources, so a project signed on one installation opens on any other, and
// the "Key File" setting still selects a studio's own key.
#include "ProjectFixture.h"

#include "app/core/Settings.h"
#include "imaging/CryptoEngine.h"

#include <QProcess>
#include <QProcessEnvironment>

using namespace projtest;

namespace {

struct CliRun {
    int code = -1;
    std::string out, err;
};

// Runs cli with its settings store in home (HOME and XDG_CONFIG_HOME).
CliRun RunCli(const fs::path& cli, const fs::path& home, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home.string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString(cli.string()), args);
    CliRun r;
    if (!p.waitForFinished(300000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

TEST(ProgramKey, BuildInstallsTheCommittedKey)
{
    const fs::path installed = fs::path(ORLIMBA_BINARY_DIR) / "private.key";
    const fs::path committed = fs::path(ORLIMBA_SOURCE_DIR) / "library" / "private.key";
    ASSERT_TRUE(fs::exists(committed));
    ASSERT_TRUE(fs::exists(installed));
    EXPECT_TRUE(ReadText(installed) == ReadText(committed)) << installed << " is not " << committed;
    imaging::CCryptoEngine engine;
    ASSERT_TRUE(engine.AcquireProvider());
    EXPECT_TRUE(engine.LoadKey(installed.string())) << engine.GetErrorText();
}

TEST(ProgramKey, ProjectsMoveBetweenSettingsStoresAndInstallations)
{
    TempFolder tmp;
    const fs::path cli = fs::path(ORLIMBA_BINARY_DIR) / "orlimba-cli";
    const fs::path photographer = tmp.path() / "photographer", lab = tmp.path() / "lab";
    fs::create_directories(photographer);
    fs::create_directories(lab);
    const fs::path albums = tmp.path() / "albums";
    fs::create_directories(albums);

    // The photographer's settings are the defaults: the program's key.
    const CliRun made = RunCli(cli, photographer, {"new", Q(albums), "Rossi", "--size", "300x200"});
    ASSERT_EQ(made.code, 0) << made.err;
    const fs::path project = albums / "Rossi";

    // Another installation: the same program in another folder, with the
    // key its build installs beside it, and the lab's own settings store.
    const fs::path other = tmp.path() / "other";
    fs::create_directories(other);
    fs::copy_file(cli, other / "orlimba-cli");
    fs::copy_file(fs::path(ORLIMBA_SOURCE_DIR) / "library" / "private.key", other / "private.key");

    for (const fs::path& program : {cli, other / "orlimba-cli"}) {
        const CliRun opened = RunCli(program, lab, {"open", Q(project)});
        EXPECT_EQ(opened.code, 0) << program << ": " << opened.err;
        EXPECT_EQ(opened.out, "Rossi (300 x 200)\npages: 1\n") << program;
    }
}

TEST(ProgramKey, StudioKeyFromTheSettingReplacesTheProgramKey)
{
    TempFolder tmp;
    const fs::path cli = fs::path(ORLIMBA_BINARY_DIR) / "orlimba-cli";
    const fs::path studio = tmp.path() / "studio", plain = tmp.path() / "plain";
    fs::create_directories(plain);
    const fs::path studioKey = tmp.path() / "studio.key";
    std::string error;
    ASSERT_TRUE(imaging::CCryptoEngine::WriteNewKeyFile(studioKey.string(), 1024, error)) << error;
    app::Settings settings(Q(studio / ".config" / "Calvodis" / "orlimba.conf"));
    ASSERT_TRUE(settings.SetString(app::SettingKey::KeyFile, Q(studioKey)));

    ASSERT_EQ(RunCli(cli, studio, {"new", Q(tmp.path()), "Bianchi", "--size", "200x200"}).code, 0);
    EXPECT_EQ(RunCli(cli, studio, {"open", Q(tmp.path() / "Bianchi")}).code, 0);
    // The program's own key does not open what the studio's key sealed.
    EXPECT_EQ(RunCli(cli, plain, {"open", Q(tmp.path() / "Bianchi")}).code, 3);
    ASSERT_EQ(RunCli(cli, plain, {"new", Q(tmp.path()), "Verdi", "--size", "200x200"}).code, 0);
    EXPECT_EQ(RunCli(cli, studio, {"open", Q(tmp.path() / "Verdi")}).code, 3);
}

} // namespace
