// The settings table and its store.
#include "app/core/Settings.h"

#include "app/core/AppProgram.h"

#include <QMutex>
#include <QSettings>

#include <memory>

namespace app {

namespace {

// Section names. Key joins each with a row's name into "section/name", which QSettings stores as a
// group.
constexpr const char* kProgram = "Program Settings";
constexpr const char* kTiles = "Tile Engine";
constexpr const char* kPrint = "Print Settings";
constexpr const char* kCustomColors = "Custom Colors";
constexpr const char* kStyle = "style";
// Names the native per-user store together with ProgramName when no ini file is set.
constexpr const char* kOrganisation = "Calvodis";

using T = SettingType;

// Rows in the order of SettingKey.
const std::vector<SettingDef> kTable = {
        {SettingKey::FramePath, kProgram, "Frame Path", T::String, 0, "frame/"},
        {SettingKey::EffectPath, kProgram, "Effect Path", T::String, 0, "effect/"},
        {SettingKey::ImagePath, kProgram, "Image Path", T::String, 0, "image/"},
        // One default for every reader: the program ships its templates in
        // "Template/" and Linux file names are case-sensitive.
        {SettingKey::TemplatePath, kProgram, "Template Path", T::String, 0, "Template/"},
        {SettingKey::PageTemplatePath, kProgram, "PageTemplate Path", T::String, 0, "PageTemplate/"},
        {SettingKey::PersPath, kProgram, "Pers Path", T::String, 0, nullptr},
        {SettingKey::ExtAppCmdLine, kProgram, "ExtAppCmdLine", T::String, 0, nullptr},
        {SettingKey::LastFilePath, kProgram, "Last File Path", T::String, 0, nullptr},
        {SettingKey::FontList, kProgram, "Font list", T::String, 0, nullptr},
        {SettingKey::DataUrl, kProgram, "dataURL", T::String, 0, "html/data.html"},
        {SettingKey::KeyFile, kProgram, "Key File", T::String, 0, "private.key"},
        {SettingKey::IconSpacing, kProgram, "Icon Spacing", T::Integer, 0, nullptr},
        {SettingKey::FotoSizeX, kProgram, "Foto Size X", T::Integer, 96, nullptr},
        {SettingKey::FotoSizeY, kProgram, "Foto Size Y", T::Integer, 96, nullptr},
        {SettingKey::BicubicResizing, kProgram, "Bicubic Resizing", T::Integer, 1, nullptr},
        {SettingKey::PrintMinResolution, kProgram, "PrintMinResolution", T::Integer, 1, nullptr},
        {SettingKey::PrintMaxResolution, kProgram, "PrintMaxResolution", T::Integer, 1000, nullptr},
        {SettingKey::PrintCurrResolution, kProgram, "PrintCurrResolution", T::Integer, 300, nullptr},
        {SettingKey::PrintMultisampling, kProgram, "PrintMultisampling", T::Integer, 1, nullptr},
        {SettingKey::UndoMemoryMB, kProgram, "Undo Memory MB", T::Integer, 256, nullptr},
        // Pictures of more pixels are refused before any memory is taken
        // for them (32768 x 32768 by default).
        {SettingKey::MaxImagePixels, kProgram, "Max Image Pixels", T::Integer, 1073741824, nullptr},
        {SettingKey::CheckWarningPpi, kProgram, "Check Warning PPI", T::Integer, 200, nullptr},
        {SettingKey::CheckErrorPpi, kProgram, "Check Error PPI", T::Integer, 150, nullptr},
        {SettingKey::AutosaveMinutes, kProgram, "Autosave Minutes", T::Integer, 2, nullptr},
        {SettingKey::TileEnable, kTiles, "Enable", T::Integer, 0, nullptr},
        {SettingKey::MaxTiles, kTiles, "Max Tiles", T::Integer, 128, nullptr},
        {SettingKey::TileSizeX, kTiles, "Tile Size X", T::Integer, 512, nullptr},
        {SettingKey::TileSizeY, kTiles, "Tile Size Y", T::Integer, 512, nullptr},
        {SettingKey::SwapPath, kTiles, "Swap Path", T::String, 0, nullptr},
        {SettingKey::LeftMargin, kPrint, "Left Margin", T::Integer, 0, nullptr},
        {SettingKey::RightMargin, kPrint, "Right Margin", T::Integer, 0, nullptr},
        {SettingKey::TopMargin, kPrint, "Top Margin", T::Integer, 0, nullptr},
        {SettingKey::BottomMargin, kPrint, "Bottom Margin", T::Integer, 0, nullptr},
        {SettingKey::Gutter, kPrint, "Gutter", T::Integer, 0, nullptr},
        {SettingKey::Resolution, kPrint, "Resolution", T::Integer, 300, nullptr},
        {SettingKey::MultiAlbum, kPrint, "Multi Album", T::Integer, 0, nullptr},
        {SettingKey::MultiAlbumPages, kPrint, "Multi Album Pages", T::Integer, 0, nullptr},
};

// Guards the three process-wide values below. Each Settings copies g_processIni once in its
// constructor, so a later UseIniFileForProcess affects only objects made after it.
QMutex g_mutex;
// The same name is restored when SetProgramName gets an empty one.
QString g_programName = QStringLiteral("orlimba");
// Empty means the native store is used instead of an ini file.
QString g_processIni;

// Key("Program Settings", "Frame Path") gives "Program Settings/Frame Path".
QString Key(const char* section, const QString& name) { return QString::fromLatin1(section) + QLatin1Char('/') + name; }

QString Key(const SettingDef& def) { return Key(def.section, QString::fromLatin1(def.name)); }

// Integers are kept as the registry keeps them: 32 bits. A value that is
// not a number counts as absent.
std::optional<std::uint32_t> ReadDword(const QSettings& s, const QString& key)
{
    // An invalid variant means the key is absent.
    QVariant v = s.value(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    // Reads through text, so numbers stored as integers or as strings both parse, and surrounding
    // spaces are ignored.
    long long n = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // Keeps the low 32 bits. -1 becomes 0xFFFFFFFF, which Integer turns back into -1, and
    // 4294967296 becomes 0.
    return std::uint32_t(n & 0xFFFFFFFFLL);
}

bool Finish(QSettings& s)
{
    // sync writes pending changes now, so the setters report write failures through status.
    s.sync();
    return s.status() == QSettings::NoError;
}

} // namespace

const std::vector<SettingDef>& SettingsTable() { return kTable; }

// Indexes by the enum's value, so this holds only while kTable's rows follow SettingKey's order.
const SettingDef& SettingInfo(SettingKey key) { return kTable[size_t(key)]; }

Settings::Settings()
{
    QMutexLocker lock(&g_mutex);
    // The copy is taken under the lock; the lock is released before ProgramFolder is called.
    m_iniPath = g_processIni;
    lock.unlock();
    m_programFolder = app::ProgramFolder();
}

Settings::Settings(const QString& iniPath, const QString& programFolder)
    : m_iniPath(iniPath)
    , m_programFolder(programFolder.isEmpty() ? app::ProgramFolder() : programFolder)
{}

void Settings::SetProgramName(const QString& name)
{
    QMutexLocker lock(&g_mutex);
    g_programName = name.isEmpty() ? QStringLiteral("orlimba") : name;
}

QString Settings::ProgramName()
{
    QMutexLocker lock(&g_mutex);
    return g_programName;
}

void Settings::UseIniFileForProcess(const QString& iniPath)
{
    QMutexLocker lock(&g_mutex);
    g_processIni = iniPath;
}

namespace {

std::unique_ptr<QSettings> Open(const QString& iniPath)
{
    // An ini path selects that file in ini format. Otherwise the native per-user store is used,
    // named from kOrganisation and the current ProgramName. Every accessor opens a fresh store, so
    // a name change applies from its next call.
    if (!iniPath.isEmpty())
        return std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromLatin1(kOrganisation), Settings::ProgramName());
}

} // namespace

QString Settings::StoreLocation() const { return Open(m_iniPath)->fileName(); }

QString Settings::DefaultString(SettingKey key) const
{
    const SettingDef& def = SettingInfo(key);
    // Integer rows return their default as text, for example "96" for Foto Size X.
    if (def.type != SettingType::String)
        return QString::number(def.intDefault);
    if (!def.pathDefault)
        return {};
    // No separator is inserted: the row's relative default is appended directly to
    // m_programFolder.
    return m_programFolder + QString::fromLatin1(def.pathDefault);
}

QString Settings::String(SettingKey key) const
{
    const SettingDef& def = SettingInfo(key);
    auto s = Open(m_iniPath);
    QVariant v = s->value(Key(def));
    // Only an absent key falls back to the default; a stored empty string comes back empty.
    if (!v.isValid())
        return DefaultString(key);
    return v.toString();
}

int Settings::Integer(SettingKey key) const
{
    const SettingDef& def = SettingInfo(key);
    auto s = Open(m_iniPath);
    std::optional<std::uint32_t> v = ReadDword(*s, Key(def));
    // An absent or non-numeric value gives the row's default.
    return v ? int(*v) : def.intDefault;
}

bool Settings::SetString(SettingKey key, const QString& value)
{
    auto s = Open(m_iniPath);
    s->setValue(Key(SettingInfo(key)), value);
    return Finish(*s);
}

bool Settings::SetInteger(SettingKey key, int value)
{
    auto s = Open(m_iniPath);
    s->setValue(Key(SettingInfo(key)), value);
    return Finish(*s);
}

// Tells whether a value is stored at all, whatever the default.
bool Settings::Contains(SettingKey key) const { return Open(m_iniPath)->contains(Key(SettingInfo(key))); }

namespace {
std::optional<QString> Trimmed(const QString& value)
{
    QString t = value.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}
} // namespace

// A blank or whitespace-only path counts as no custom root.
std::optional<QString> Settings::CustomGraphicsRoot() const { return Trimmed(PersPath()); }

std::optional<QString> Settings::FontListPath() const { return Trimmed(FontList()); }

std::uint32_t Settings::CustomColor(int index) const
{
    // An out-of-range index gives the default without opening the store.
    if (index < 0 || index >= kCustomColorCount)
        return kCustomColorDefault;
    auto s = Open(m_iniPath);
    return ReadDword(*s, Key(kCustomColors, QString::number(index))).value_or(kCustomColorDefault);
}

CustomColorArray Settings::CustomColors() const
{
    CustomColorArray colors;
    // The store is opened once for all the colors.
    auto s = Open(m_iniPath);
    for (int i = 0; i < kCustomColorCount; ++i)
        colors[size_t(i)] = ReadDword(*s, Key(kCustomColors, QString::number(i))).value_or(kCustomColorDefault);
    return colors;
}

bool Settings::SetCustomColor(int index, std::uint32_t colorref)
{
    if (index < 0 || index >= kCustomColorCount)
        return false;
    auto s = Open(m_iniPath);
    QString key = Key(kCustomColors, QString::number(index));
    // Writing the default removes the key. An absent key already reads as the default, so the
    // store keeps only changed colors.
    if (colorref == kCustomColorDefault)
        s->remove(key);
    else
        s->setValue(key, qlonglong(colorref));
    return Finish(*s);
}

bool Settings::SaveChangedCustomColors(const CustomColorArray& before, const CustomColorArray& after)
{
    bool ok = true;
    for (int i = 0; i < kCustomColorCount; ++i)
        if (before[size_t(i)] != after[size_t(i)])
            ok = SetCustomColor(i, after[size_t(i)]) && ok;
    return ok;
}

QByteArray Settings::WindowLayout() const
{
    // Returns an empty array when no layout is stored.
    return Open(m_iniPath)->value(QStringLiteral("Window/Layout")).toByteArray();
}

bool Settings::SetWindowLayout(const QByteArray& layout)
{
    auto s = Open(m_iniPath);
    s->setValue(QStringLiteral("Window/Layout"), layout);
    return Finish(*s);
}

std::vector<Style> Settings::Styles() const
{
    // Names longer than 260 UTF-8 bytes are skipped.
    constexpr qsizetype kMaxBytes = 260;
    std::vector<Style> styles;
    auto s = Open(m_iniPath);
    s->beginGroup(QString::fromLatin1(kStyle));
    // Only the group's own keys are listed, not its subgroups.
    const QStringList names = s->childKeys();
    for (const QString& name : names) {
        if (name.toUtf8().size() > kMaxBytes)
            continue;
        // The name is a folder under the graphics libraries: never a path.
        if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(u'\\'))
            continue;
        // Each style pairs the key's name with its value read as a string.
        styles.push_back({name, s->value(name).toString()});
    }
    s->endGroup();
    return styles;
}

} // namespace app
