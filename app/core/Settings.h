#pragma once
// The program's persistent settings: every section, key and default in one
// table, read and written only through this class.
//
// Settings live in QSettings under the organisation "Calvodis" and the program
// name (one group per section; an INI file on Linux). The GUI and orlimba-cli
// use the same program name ("orlimba") so that both see the same settings.
// Reading never writes: a setting that is absent takes its default, and the
// store is not created until something is written.
//
// Every call reads the store afresh, so a value changed by a dialog (or by
// another process) applies at once. A Settings object is cheap to make and
// may be used from any thread (each call uses its own QSettings).
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace app {

// Every setting of the table, one per key.
enum class SettingKey {
    // "Program Settings"
    FramePath,
    EffectPath,
    ImagePath,
    TemplatePath,
    PageTemplatePath,
    PersPath,
    ExtAppCmdLine,
    LastFilePath,
    FontList,
    DataUrl,
    KeyFile,
    IconSpacing,
    FotoSizeX,
    FotoSizeY,
    BicubicResizing,
    PrintMinResolution,
    PrintMaxResolution,
    PrintCurrResolution,
    PrintMultisampling,
    UndoMemoryMB,
    MaxImagePixels,
    CheckWarningPpi,
    CheckErrorPpi,
    AutosaveMinutes,
    // "Tile Engine"
    TileEnable,
    MaxTiles,
    TileSizeX,
    TileSizeY,
    SwapPath,
    // "Print Settings"
    LeftMargin,
    RightMargin,
    TopMargin,
    BottomMargin,
    Gutter,
    Resolution,
    MultiAlbum,
    MultiAlbumPages,
};

enum class SettingType { String, Integer };

// One row of the settings table.
struct SettingDef {
    SettingKey key;
    const char* section; // "Program Settings", "Tile Engine", "Print Settings"
    const char* name;    // key name, e.g. "Frame Path"
    SettingType type;
    int intDefault;          // Integer settings
    const char* pathDefault; // String settings: appended to the program folder;
                             // nullptr for an empty default
};

// The whole table, in the order of SettingKey.
const std::vector<SettingDef>& SettingsTable();
const SettingDef& SettingInfo(SettingKey key);

// One style of the "style" key: a sub-folder of the graphics libraries and the
// text the style list shows for it.
struct Style {
    QString folder;
    QString text;
};

constexpr int kCustomColorCount = 16;
constexpr std::uint32_t kCustomColorDefault = 0xFFFFFF; // COLORREF white
using CustomColorArray = std::array<std::uint32_t, kCustomColorCount>;

class Settings {
public:
    // The user's settings of the program (or the INI file that
    // UseIniFileForProcess named); defaults formed from ProgramFolder().
    Settings();
    // The settings kept in the INI file iniPath; defaults formed from
    // programFolder (ProgramFolder() when empty; must end with a separator).
    explicit Settings(const QString& iniPath, const QString& programFolder = {});

    // Program name under which settings are kept (default "orlimba"). The GUI
    // sets the name of its executable at start-up, so a copy of the program
    // under another name keeps its own settings.
    static void SetProgramName(const QString& name);
    static QString ProgramName();
    // Makes every default-constructed Settings of this process use the INI
    // file iniPath (tests and tools); an empty path goes back to the user's
    // settings.
    static void UseIniFileForProcess(const QString& iniPath);

    // Where the values are kept: the INI file's path, or the user's settings
    // file as QSettings names it.
    QString StoreLocation() const;
    QString ProgramFolder() const { return m_programFolder; }

    // Generic access through the table (the typed accessors below use these;
    // typed setters exist for the keys the program itself writes).
    QString String(SettingKey key) const;
    int Integer(SettingKey key) const;
    // Setters return false when the store could not be written.
    bool SetString(SettingKey key, const QString& value);
    bool SetInteger(SettingKey key, int value);
    bool Contains(SettingKey key) const;
    // The default of a setting for this program folder.
    QString DefaultString(SettingKey key) const;

    // ---- "Program Settings" ----
    QString FramePath() const { return String(SettingKey::FramePath); }
    QString EffectPath() const { return String(SettingKey::EffectPath); }
    QString ImagePath() const { return String(SettingKey::ImagePath); }
    QString TemplatePath() const { return String(SettingKey::TemplatePath); }
    QString PageTemplatePath() const { return String(SettingKey::PageTemplatePath); }
    // Root of the custom graphics as stored; see CustomGraphicsRoot.
    QString PersPath() const { return String(SettingKey::PersPath); }
    // "Pers Path" without blanks at either end; nothing when that is empty
    // (no custom graphics).
    std::optional<QString> CustomGraphicsRoot() const;
    bool SetPersPath(const QString& v) { return SetString(SettingKey::PersPath, v); }
    QString ExtAppCmdLine() const { return String(SettingKey::ExtAppCmdLine); }
    bool SetExtAppCmdLine(const QString& v) { return SetString(SettingKey::ExtAppCmdLine, v); }
    QString LastFilePath() const { return String(SettingKey::LastFilePath); }
    bool SetLastFilePath(const QString& v) { return SetString(SettingKey::LastFilePath, v); }
    QString FontList() const { return String(SettingKey::FontList); }
    // "Font list" without blanks at either end; nothing when that is empty.
    std::optional<QString> FontListPath() const;
    QString DataUrl() const { return String(SettingKey::DataUrl); }
    // Signing key of project files (default program folder + "private.key").
    QString KeyFile() const { return String(SettingKey::KeyFile); }
    int IconSpacing() const { return Integer(SettingKey::IconSpacing); }
    int FotoSizeX() const { return Integer(SettingKey::FotoSizeX); }
    int FotoSizeY() const { return Integer(SettingKey::FotoSizeY); }
    int MaxImagePixels() const { return Integer(SettingKey::MaxImagePixels); }
    // The project check: photographs printing below these resolutions (ppi)
    // are warned about, and below the second one reported as errors.
    int CheckWarningPpi() const { return Integer(SettingKey::CheckWarningPpi); }
    int CheckErrorPpi() const { return Integer(SettingKey::CheckErrorPpi); }
    // Minutes between recovery copies of a project with unsaved changes; 0
    // writes none.
    int AutosaveMinutes() const { return Integer(SettingKey::AutosaveMinutes); }
    bool BicubicResizing() const { return Integer(SettingKey::BicubicResizing) != 0; }
    bool SetBicubicResizing(bool v) { return SetInteger(SettingKey::BicubicResizing, v ? 1 : 0); }
    int PrintMinResolution() const { return Integer(SettingKey::PrintMinResolution); }
    int PrintMaxResolution() const { return Integer(SettingKey::PrintMaxResolution); }
    int PrintCurrResolution() const { return Integer(SettingKey::PrintCurrResolution); }
    bool SetPrintCurrResolution(int v) { return SetInteger(SettingKey::PrintCurrResolution, v); }
    int PrintMultisampling() const { return Integer(SettingKey::PrintMultisampling); }
    bool SetPrintMultisampling(int v) { return SetInteger(SettingKey::PrintMultisampling, v); }
    // Memory the undo snapshots of an open album may hold, in MiB.
    int UndoMemoryMB() const { return Integer(SettingKey::UndoMemoryMB); }

    // ---- "Tile Engine" ----
    bool TileEngineEnabled() const { return Integer(SettingKey::TileEnable) != 0; }
    bool SetTileEngineEnabled(bool v) { return SetInteger(SettingKey::TileEnable, v ? 1 : 0); }
    int MaxTiles() const { return Integer(SettingKey::MaxTiles); }
    bool SetMaxTiles(int v) { return SetInteger(SettingKey::MaxTiles, v); }
    int TileSizeX() const { return Integer(SettingKey::TileSizeX); }
    bool SetTileSizeX(int v) { return SetInteger(SettingKey::TileSizeX, v); }
    int TileSizeY() const { return Integer(SettingKey::TileSizeY); }
    bool SetTileSizeY(int v) { return SetInteger(SettingKey::TileSizeY, v); }
    QString SwapPath() const { return String(SettingKey::SwapPath); }
    bool SetSwapPath(const QString& v) { return SetString(SettingKey::SwapPath, v); }

    // ---- "Print Settings" ----
    int LeftMargin() const { return Integer(SettingKey::LeftMargin); }
    bool SetLeftMargin(int v) { return SetInteger(SettingKey::LeftMargin, v); }
    int RightMargin() const { return Integer(SettingKey::RightMargin); }
    bool SetRightMargin(int v) { return SetInteger(SettingKey::RightMargin, v); }
    int TopMargin() const { return Integer(SettingKey::TopMargin); }
    bool SetTopMargin(int v) { return SetInteger(SettingKey::TopMargin, v); }
    int BottomMargin() const { return Integer(SettingKey::BottomMargin); }
    bool SetBottomMargin(int v) { return SetInteger(SettingKey::BottomMargin, v); }
    int Gutter() const { return Integer(SettingKey::Gutter); }
    bool SetGutter(int v) { return SetInteger(SettingKey::Gutter, v); }
    int PrintResolution() const { return Integer(SettingKey::Resolution); }
    bool SetPrintResolution(int v) { return SetInteger(SettingKey::Resolution, v); }
    int MultiAlbum() const { return Integer(SettingKey::MultiAlbum); }
    bool SetMultiAlbum(int v) { return SetInteger(SettingKey::MultiAlbum, v); }
    int MultiAlbumPages() const { return Integer(SettingKey::MultiAlbumPages); }
    bool SetMultiAlbumPages(int v) { return SetInteger(SettingKey::MultiAlbumPages, v); }

    // ---- "Custom Colors" (keys "0" to "15", COLORREF, default white) ----
    std::uint32_t CustomColor(int index) const;
    CustomColorArray CustomColors() const;
    // White is stored by deleting the value; any other colour is written.
    bool SetCustomColor(int index, std::uint32_t colorref);
    // Writes back the entries of after that differ from before.
    bool SaveChangedCustomColors(const CustomColorArray& before, const CustomColorArray& after);

    // ---- "Window": where the main window's bars were left ----
    // The layout of toolbar and docking bars as the window saved it; empty
    // when none was saved.
    QByteArray WindowLayout() const;
    bool SetWindowLayout(const QByteArray& layout);

    // ---- "style" (never written by the program) ----
    // The styles in the store's order. Values whose name is longer than 260
    // bytes, or is not a plain folder name (a separator, "." or ".."), are
    // left out.
    std::vector<Style> Styles() const;

private:
    QString m_iniPath;       // empty: the user's settings
    QString m_programFolder; // with a trailing separator
};

} // namespace app
