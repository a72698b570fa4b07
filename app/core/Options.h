#pragma once
// What the options dialog edits, without the dialog: the values it starts
// from, the checks of its OK button, where each value is stored, and what
// the main window does with the result (the custom graphics folders, the
// external editor's command).
#include <QString>
#include <QStringList>

#include <optional>

namespace app {

class Settings;

// Allowed whole numbers of the tile engine's fields.
struct IntRange {
    int min;
    int max;
};
inline constexpr IntRange kTileSizeRange{2, 8192};
inline constexpr IntRange kMaxTilesRange{16, 1024};

struct OptionsValues {
    QString customRoot;    // "Pers Path"; empty: no custom graphics
    QString editorCommand; // "ExtAppCmdLine" as the user typed it
    bool bicubic = true;
    bool tilesEnabled = false;
    int tileWidth = 512;
    int tileHeight = 512;
    int maxTiles = 128;
    QString swapFolder;
};

// The values the dialog opens with, from the settings.
OptionsValues ReadOptions(const Settings& settings);

// The number fields as typed.
struct OptionsTexts {
    QString tileWidth;
    QString tileHeight;
    QString maxTiles;
};

enum class OptionsField { None, TileWidth, TileHeight, MaxTiles };

struct OptionsCheck {
    QString message; // what is wrong with the first bad field; empty when all pass
    OptionsField field = OptionsField::None;
    bool ok() const { return field == OptionsField::None; }
};

// Reads the number fields into values, in the dialog's order (tile width,
// tile height, maximum tiles), stopping at the first that is not a whole
// number or lies outside its range.
OptionsCheck CheckOptions(const OptionsTexts& texts, OptionsValues& values);

// OK of the dialog: the tile engine's settings and the bicubic scaling.
// False when the store could not be written.
bool SaveDialogOptions(const OptionsValues& values, Settings& settings);

// What the main window does after OK: an empty custom root means none;
// otherwise its graphics folders are made where missing (image, frame,
// effect, each with highres and lowres, and template; failures are
// ignored). "Pers Path" and "ExtAppCmdLine" are written. Returns the custom
// root now in use.
std::optional<QString> ApplyOptions(const OptionsValues& values, Settings& settings);

// The folder of the custom root that holds the user's project templates: the
// options make it, "Salva come template..." starts in it.
inline constexpr const char* kCustomTemplateFolder = "Template";

// The external editor's command from the setting: blanks trimmed; empty
// gives empty (no editor); "%1" becomes the place of the picture ("%s"),
// else ` "%s"` is appended.
QString BuildEditorCommand(const QString& value);

// A program and its arguments, ready for QProcess.
struct EditorLaunch {
    QString program;
    QStringList arguments;
};

// Splits a command (as BuildEditorCommand makes it) into the program and its
// arguments as a command line is split (blanks separate, double quotes
// group), then puts path where "%s" stands. The path is always part of one
// argument, whatever it holds (blanks, quotes, ";", "$"): nothing here goes
// through a shell. An unquoted program path with blanks is found as the
// first run of words that names an existing file. Nothing when the command
// names no program.
std::optional<EditorLaunch> EditorCommandLine(const QString& command, const QString& path);

// Starts the editor, detached. On failure, the system's error number (2: the
// program was not found, 13: it cannot be run, otherwise errno or 1).
bool StartEditor(const EditorLaunch& launch, int* errorCode = nullptr);

} // namespace app
