// orlimba-cli project commands:
//   new PARENT NAME --size WxH[mm|cm] | --template FILE.vzt
//                                                       create a project as New does
//                                                       (page size: a bare number is
//                                                       millimetres)
//   sign FILE                                           write FILE's signature
//   verify FILE                                         check FILE's signature
//   open PATH                                           open a project as Open does
//   genkey PATH [--bits N]                              make a signing key when none exists
// The signing key is the "Key File" setting; --key FILE overrides it.
#include "cli/CliCommand.h"
#include "cli/ProjectAccess.h"

#include "app/core/Settings.h"
#include "imaging/CryptoEngine.h"
#include "model/FileNames.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/VelanzaDoc.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <sys/stat.h>

namespace {

using imaging::CCryptoEngine;
using model::CVelanzaDoc;
using model::CVelanzaException;

// The signing engine with the key of --key or of the "Key File" setting.
// Failures are printed; the commands go on and fail where a key is needed.
bool LoadEngine(cli::Args& args, CCryptoEngine& engine)
{
    std::string keyFile;
    if (!cli::takeOption(args, "--key", keyFile))
        keyFile = app::Settings().KeyFile().toStdString();
    if (!engine.AcquireProvider() || !engine.LoadKey(keyFile)) {
        std::cerr << "orlimba-cli: " << engine.GetErrorText() << "\n";
        return false;
    }
    return true;
}

// Prints the program's text and the reason under it; the exit status
// follows what failed: cli::kCannotOpen for a project that cannot be opened,
// 1 for one that could not be created.
int ReportException(const CVelanzaException& e)
{
    std::cerr << e.Message() << "\n";
    if (!e.Detail().empty())
        std::cerr << "  " << e.Detail() << "\n";
    return e.Code() == CVelanzaException::kOpenFailed ? cli::kCannotOpen : 1;
}

// Page sizes a new project accepts, in millimetres.
constexpr int kMinPageMm = 20;
constexpr int kMaxPageMm = 2000;

// A bare size below this many millimetres was most likely meant in
// centimetres: it is taken as millimetres all the same, with a warning.
constexpr int kWarnBelowMm = 50;

// "300x200", "300x200mm" or "30x20cm": the page width and height in whole
// millimetres (a bare number is millimetres). Empty when they are good, else
// what is wrong with them; bare is true when no unit was written.
std::string ParseSize(const std::string& text, int& width, int& height, bool& bare)
{
    const std::string form = "--size " + text
                             + ": give the page size as WIDTHxHEIGHT in whole millimetres (300x200 or "
                               "300x200mm) or in centimetres (30x20cm)";
    std::string numbers = text;
    int unitMm = 1;
    bare = true;
    for (const auto& [suffix, mm] : {std::pair{"mm", 1}, std::pair{"cm", 10}}) {
        const std::string unit = suffix;
        if (numbers.size() > unit.size() && numbers.compare(numbers.size() - unit.size(), unit.size(), unit) == 0) {
            numbers.resize(numbers.size() - unit.size());
            unitMm = mm;
            bare = false;
            break;
        }
    }
    const size_t x = numbers.find_first_of("xX");
    if (x == std::string::npos)
        return form;
    // A whole number of millimetres: whole in mm, at most one decimal in cm.
    auto parse = [unitMm](const std::string& part, int& out) {
        const char* first = part.data();
        const char* last = first + part.size();
        if (first == last)
            return false;
        double value = 0;
        auto [end, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
        if (ec != std::errc() || end != last || !std::isfinite(value) || std::abs(value) > 1e6)
            return false;
        const double mm = value * unitMm;
        out = int(std::lround(mm));
        return std::abs(mm - out) < 1e-6;
    };
    if (!parse(numbers.substr(0, x), width) || !parse(numbers.substr(x + 1), height))
        return form;
    for (const auto& [value, what] : {std::pair{width, "width"}, std::pair{height, "height"}}) {
        if (value < kMinPageMm || value > kMaxPageMm)
            return "--size " + text + ": the page " + what + " must be " + std::to_string(kMinPageMm) + " to "
                   + std::to_string(kMaxPageMm) + " millimetres, not " + std::to_string(value)
                   + (bare && value < kMinPageMm ? "; write " + text + "cm for centimetres" : "");
    }
    return {};
}

// "3.0" for 30 millimetres.
std::string Centimetres(int mm) { return std::to_string(mm / 10) + "." + std::to_string(mm % 10); }

const char* kNewUsage = "new PARENT NAME --size WxH[mm|cm] | --template FILE.vzt [--key FILE]";

int RunNew(const cli::Args& argsIn)
{
    cli::Args args = argsIn;
    std::string size, templateFile;
    const bool haveSize = cli::takeOption(args, "--size", size);
    const bool haveTemplate = cli::takeOption(args, "--template", templateFile);
    CCryptoEngine engine;
    LoadEngine(args, engine);
    if (args.size() != 2)
        return cli::usageError(kNewUsage);
    if (haveSize == haveTemplate) {
        std::cerr << "orlimba-cli: new: give either the page size (--size WxH, in millimetres, or WxHcm) or a project "
                     "template (--template FILE.vzt)\n";
        return cli::usageError(kNewUsage);
    }
    int width = 0, height = 0;
    if (haveSize) {
        bool bare = true;
        const std::string wrong = ParseSize(size, width, height, bare);
        if (!wrong.empty()) {
            std::cerr << "orlimba-cli: new: " << wrong << "\n";
            return 2;
        }
        if (bare && (width < kWarnBelowMm || height < kWarnBelowMm))
            std::cerr << "orlimba-cli: new: warning: " << size << " is read as millimetres (" << Centimetres(width)
                      << " x " << Centimetres(height) << " cm); write " << size << "cm for centimetres\n";
    }

    velz_imagelist::InstallImageListWriter();
    std::unique_ptr<CVelanzaDoc> doc;
    try {
        doc = haveSize ? CVelanzaDoc::CreateEmpty(args[1], args[0], width, height, engine)
                       : CVelanzaDoc::CreateFromTemplate(args[1], args[0], templateFile, engine);
    } catch (const CVelanzaException& e) {
        return ReportException(e);
    }
    // The new folder is this command's until it ends, like any project it writes.
    auto lock = cli::LockProject(doc->ProjectFolder(), "new", false);
    if (!lock) {
        CVelanzaDoc::CloseProject(doc);
        return 1;
    }
    // As the main window does after New: one page when the album has none;
    // then the project is saved once, so that it stays.
    doc->AddPageWhenEmpty();
    doc->Root().SetStructureChanged(true);
    std::string error;
    if (!doc->SaveProject(&error)) {
        std::cerr << doc->ProjectFolder() << ": " << error << "\n";
        CVelanzaDoc::CloseProject(doc);
        return 1;
    }
    std::cout << doc->ProjectFolder() << "\n";
    return 0;
}

int RunSign(const cli::Args& argsIn)
{
    cli::Args args = argsIn;
    CCryptoEngine engine;
    const bool keyed = LoadEngine(args, engine);
    if (args.size() != 1)
        return cli::usageError("sign FILE [--key FILE]");
    if (!keyed)
        return 1;
    // A project file is signed only while no other program writes the project.
    std::unique_ptr<model::CProjectLock> lock;
    const std::filesystem::path file = model::Utf8Path(args[0]);
    if (file.filename() == CVelanzaDoc::kProjectFileName) {
        lock = cli::LockProject(model::PathUtf8(file.parent_path().empty() ? "." : file.parent_path()), "sign", false);
        if (!lock)
            return 1;
    }
    if (!engine.SignFile(args[0])) {
        std::cerr << "orlimba-cli: " << engine.GetErrorText() << "\n";
        return 1;
    }
    return 0;
}

int RunVerify(const cli::Args& argsIn)
{
    cli::Args args = argsIn;
    CCryptoEngine engine;
    LoadEngine(args, engine);
    if (args.size() != 1)
        return cli::usageError("verify FILE [--key FILE]");
    if (engine.VerifyFile(args[0]).ok())
        return 0;
    std::cerr << res::TextStd(res::IDS_OPEN_PROJECT_FAILED) << "\n";
    std::cerr << "  " << engine.GetErrorText() << "\n";
    return 1;
}

int RunOpen(const cli::Args& argsIn)
{
    cli::Args args = argsIn;
    CCryptoEngine engine;
    LoadEngine(args, engine);
    if (args.size() != 1)
        return cli::usageError("open PATH [--key FILE]");
    std::string path = args[0];
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        path += std::string("/") + CVelanzaDoc::kProjectFileName;

    std::unique_ptr<CVelanzaDoc> doc;
    try {
        doc = CVelanzaDoc::Open(path, engine);
    } catch (const CVelanzaException& e) {
        return ReportException(e);
    }
    // The image list, when the project has one (a project without one keeps
    // its empty list, as the main window does).
    const std::string listPath = doc->ProjectFolder() + "/" + CVelanzaDoc::kImageListFileName;
    if (::stat(listPath.c_str(), &st) == 0) {
        std::string error;
        std::vector<std::string> warnings;
        if (!velz_imagelist::LoadProjectImageList(*doc, &error, &warnings))
            std::cerr << "orlimba-cli: " << listPath << ": " << error << "\n";
        for (const auto& w : warnings)
            std::cerr << "orlimba-cli: " << listPath << ": " << w << "\n";
    }
    std::cout << doc->ProjectTitle() << "\n";
    std::cout << "pages: " << doc->Root().PageCount() << "\n";
    CVelanzaDoc::CloseProject(doc);
    return 0;
}

int RunGenKey(const cli::Args& argsIn)
{
    cli::Args args = argsIn;
    std::string bitsText;
    int bits = CCryptoEngine::kDefaultKeyBits;
    if (cli::takeOption(args, "--bits", bitsText)) {
        auto [end, ec] = std::from_chars(bitsText.data(), bitsText.data() + bitsText.size(), bits);
        if (ec != std::errc() || end != bitsText.data() + bitsText.size())
            return cli::usageError("genkey PATH [--bits N]");
    }
    if (args.size() != 1)
        return cli::usageError("genkey PATH [--bits N]");
    struct stat st;
    if (::lstat(args[0].c_str(), &st) == 0) {
        // A key already in place is kept as it is; say when it cannot serve.
        CCryptoEngine engine;
        if (!engine.AcquireProvider() || !engine.LoadKey(args[0]))
            std::cerr << "orlimba-cli: warning: " << engine.GetErrorText() << "\n";
        return 0;
    }
    std::string error;
    if (!CCryptoEngine::WriteNewKeyFile(args[0], bits, error)) {
        std::cerr << "orlimba-cli: " << error << "\n";
        return 1;
    }
    std::cout << "new signing key " << args[0] << "\n";
    return 0;
}

const cli::CliRegistration
        kNew({"new",
              std::string(kNewUsage)
                      + "   create the project folder PARENT/NAME with pages of WxH "
                        "millimetres (20 to 2000), or WxHcm in centimetres, or from a project template",
              RunNew});
const cli::CliRegistration kSign({"sign", "sign FILE [--key FILE]   write the signature of a project file", RunSign});
const cli::CliRegistration kVerify({"verify", "verify FILE [--key FILE]   check the signature of a project file",
                                    RunVerify});
const cli::CliRegistration kOpen({"open", "open PATH [--key FILE]   open a project (folder or project file)", RunOpen});
const cli::CliRegistration kGenKey({"genkey", "genkey PATH [--bits N]   make a signing key file when none exists",
                                    RunGenKey});

} // namespace
