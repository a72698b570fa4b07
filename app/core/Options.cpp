#include "app/core/Options.h"

#include "app/core/Settings.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>

namespace app {

OptionsValues ReadOptions(const Settings& settings)
{
    OptionsValues v;
    v.customRoot = settings.CustomGraphicsRoot().value_or(QString());
    v.editorCommand = settings.ExtAppCmdLine();
    v.bicubic = settings.BicubicResizing();
    v.tilesEnabled = settings.TileEngineEnabled();
    v.tileWidth = settings.TileSizeX();
    v.tileHeight = settings.TileSizeY();
    v.maxTiles = settings.MaxTiles();
    v.swapFolder = settings.SwapPath();
    return v;
}

namespace {

// A whole number as the dialog reads one: blanks around it, an optional
// sign, digits, nothing else.
std::optional<int> WholeNumber(const QString& text)
{
    const QString t = text.trimmed();
    int i = 0;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        ++i;
    if (i == t.size())
        return std::nullopt;
    for (int k = i; k < t.size(); ++k)
        if (t[k] < u'0' || t[k] > u'9')
            return std::nullopt;
    bool ok = false;
    const int value = t.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

OptionsCheck CheckOptions(const OptionsTexts& texts, OptionsValues& values)
{
    struct Field {
        OptionsField field;
        const QString& text;
        IntRange range;
        int& out;
    };
    const Field fields[] = {
            {OptionsField::TileWidth, texts.tileWidth, kTileSizeRange, values.tileWidth},
            {OptionsField::TileHeight, texts.tileHeight, kTileSizeRange, values.tileHeight},
            {OptionsField::MaxTiles, texts.maxTiles, kMaxTilesRange, values.maxTiles},
    };
    for (const Field& f : fields) {
        const std::optional<int> n = WholeNumber(f.text);
        if (!n)
            return {res::Text(res::IDS_PARSE_INT), f.field};
        if (*n < f.range.min || *n > f.range.max)
            return {res::Text(res::IDS_PARSE_INT_RANGE).arg(f.range.min).arg(f.range.max), f.field};
        f.out = *n;
    }
    return {};
}

bool SaveDialogOptions(const OptionsValues& v, Settings& settings)
{
    bool ok = settings.SetSwapPath(v.swapFolder);
    ok = settings.SetMaxTiles(v.maxTiles) && ok;
    ok = settings.SetTileSizeX(v.tileWidth) && ok;
    ok = settings.SetTileSizeY(v.tileHeight) && ok;
    ok = settings.SetTileEngineEnabled(v.tilesEnabled) && ok;
    ok = settings.SetBicubicResizing(v.bicubic) && ok;
    return ok;
}

std::optional<QString> ApplyOptions(const OptionsValues& v, Settings& settings)
{
    std::optional<QString> root;
    if (!v.customRoot.trimmed().isEmpty()) {
        root = v.customRoot;
        // The library's folders, in the order the library lists them; a
        // folder that cannot be made is left to the library to miss.
        const char* const folders[] = {"image",         "image/highres",      "image/lowres", "frame",
                                       "frame/highres", "frame/lowres",       "effect",       "effect/highres",
                                       "effect/lowres", kCustomTemplateFolder};
        const QDir base(*root);
        for (const char* folder : folders)
            base.mkpath(QString::fromLatin1(folder));
    }
    settings.SetPersPath(root.value_or(QString()));
    settings.SetExtAppCmdLine(v.editorCommand);
    return root;
}

QString BuildEditorCommand(const QString& value)
{
    QString command = value.trimmed();
    if (command.isEmpty())
        return {};
    if (command.contains(QStringLiteral("%1")))
        command.replace(QStringLiteral("%1"), QStringLiteral("%s"));
    else
        command += QStringLiteral(" \"%s\"");
    return command;
}

namespace {

struct Word {
    QString text;
    bool quoted = false; // some part of it was in quotes
    int start = 0;       // where it starts in the command
    int end = 0;         // one past its end
};

// The words of a command line: blanks separate, double quotes group (the
// quotes themselves are dropped).
std::vector<Word> SplitWords(const QString& command)
{
    std::vector<Word> words;
    int i = 0;
    const int n = int(command.size());
    while (i < n) {
        while (i < n && command[i].isSpace())
            ++i;
        if (i == n)
            break;
        Word w;
        w.start = i;
        bool inQuotes = false;
        while (i < n && (inQuotes || !command[i].isSpace())) {
            if (command[i] == u'"') {
                inQuotes = !inQuotes;
                w.quoted = true;
            } else {
                w.text += command[i];
            }
            ++i;
        }
        w.end = i;
        words.push_back(w);
    }
    return words;
}

} // namespace

std::optional<EditorLaunch> EditorCommandLine(const QString& command, const QString& path)
{
    std::vector<Word> words = SplitWords(command);
    if (words.empty())
        return std::nullopt;
    // "/opt/Photo Editor/bin/edit %s": the program is the shortest run of
    // unquoted words that names an existing file, as the command line of the
    // system the setting comes from is read.
    size_t programWords = 1;
    if (!words[0].quoted && !QFileInfo(words[0].text).isFile()) {
        for (size_t k = 2; k <= words.size(); ++k) {
            if (words[k - 1].quoted)
                break;
            const QString joined = command.mid(words[0].start, words[k - 1].end - words[0].start);
            if (QFileInfo(joined).isFile()) {
                words[0].text = joined;
                programWords = k;
                break;
            }
        }
    }
    EditorLaunch launch;
    launch.program = words[0].text;
    launch.program.replace(QStringLiteral("%s"), path);
    if (launch.program.isEmpty())
        return std::nullopt;
    for (size_t k = programWords; k < words.size(); ++k) {
        QString arg = words[k].text;
        arg.replace(QStringLiteral("%s"), path);
        launch.arguments << arg;
    }
    return launch;
}

bool StartEditor(const EditorLaunch& launch, int* errorCode)
{
    // The error numbers of the failures a user can mend: no such program, or
    // a file that cannot be run.
    const QString found =
            launch.program.contains(u'/') ? launch.program : QStandardPaths::findExecutable(launch.program);
    const QFileInfo info(found);
    int code = 0;
    if (found.isEmpty() || !info.exists())
        code = ENOENT;
    else if (!info.isFile() || !info.isExecutable())
        code = EACCES;
    if (code == 0) {
        errno = 0;
        if (QProcess::startDetached(found, launch.arguments))
            return true;
        code = errno ? errno : 1;
    }
    if (errorCode)
        *errorCode = code;
    return false;
}

} // namespace app
