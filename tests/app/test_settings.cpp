// Settings: defaults of every key, reading what is stored, custom colours,
// styles, and that reading never creates the store.
#include "app/core/Settings.h"
#include "tests/common/TempFolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>

namespace {

using app::SettingKey;

class SettingsTest : public ::testing::Test {
protected:
    testutil::TempFolder dir;
    QString filePath(const std::string& name) const { return QString::fromStdString((dir / name).string()); }
    QString ini() const { return filePath("orlimba.conf"); }
    // Builds a Settings over this test's ini file with a fixed install prefix; every path default
    // in kDefaults starts with that prefix, so the table also checks how those defaults are formed
    // from it.
    app::Settings settings() const { return app::Settings(ini(), "/opt/orlimba/"); }
    // Writes raw values the way another program (or an older version) would.
    void store(const QString& key, const QVariant& value)
    {
        // A raw QSettings in ini format on the same file; QSettings writes pending changes when it
        // is destroyed, so the value is on disk once this call returns and any Settings that reads
        // afterwards sees it.
        QSettings raw(ini(), QSettings::IniFormat);
        raw.setValue(key, value);
    }
};

// One row per key: the section and name it is stored under, and the value expected when nothing is
// stored.
struct DefaultCase {
    SettingKey key;
    const char* section;
    const char* name;
    const char* expected; // integer defaults as text
};

// Must hold one row for each entry of SettingsTable; the first test compares the two counts, so a
// new key without a row fails there.
const DefaultCase kDefaults[] = {
        {SettingKey::FramePath, "Program Settings", "Frame Path", "/opt/orlimba/frame/"},
        {SettingKey::EffectPath, "Program Settings", "Effect Path", "/opt/orlimba/effect/"},
        {SettingKey::ImagePath, "Program Settings", "Image Path", "/opt/orlimba/image/"},
        {SettingKey::TemplatePath, "Program Settings", "Template Path", "/opt/orlimba/Template/"},
        {SettingKey::PageTemplatePath, "Program Settings", "PageTemplate Path", "/opt/orlimba/PageTemplate/"},
        {SettingKey::PersPath, "Program Settings", "Pers Path", ""},
        {SettingKey::ExtAppCmdLine, "Program Settings", "ExtAppCmdLine", ""},
        {SettingKey::LastFilePath, "Program Settings", "Last File Path", ""},
        {SettingKey::FontList, "Program Settings", "Font list", ""},
        {SettingKey::DataUrl, "Program Settings", "dataURL", "/opt/orlimba/html/data.html"},
        {SettingKey::KeyFile, "Program Settings", "Key File", "/opt/orlimba/private.key"},
        {SettingKey::IconSpacing, "Program Settings", "Icon Spacing", "0"},
        {SettingKey::FotoSizeX, "Program Settings", "Foto Size X", "96"},
        {SettingKey::FotoSizeY, "Program Settings", "Foto Size Y", "96"},
        {SettingKey::BicubicResizing, "Program Settings", "Bicubic Resizing", "1"},
        {SettingKey::PrintMinResolution, "Program Settings", "PrintMinResolution", "1"},
        {SettingKey::PrintMaxResolution, "Program Settings", "PrintMaxResolution", "1000"},
        {SettingKey::PrintCurrResolution, "Program Settings", "PrintCurrResolution", "300"},
        {SettingKey::PrintMultisampling, "Program Settings", "PrintMultisampling", "1"},
        {SettingKey::UndoMemoryMB, "Program Settings", "Undo Memory MB", "256"},
        {SettingKey::MaxImagePixels, "Program Settings", "Max Image Pixels", "1073741824"},
        {SettingKey::CheckWarningPpi, "Program Settings", "Check Warning PPI", "200"},
        {SettingKey::CheckErrorPpi, "Program Settings", "Check Error PPI", "150"},
        {SettingKey::AutosaveMinutes, "Program Settings", "Autosave Minutes", "2"},
        {SettingKey::TileEnable, "Tile Engine", "Enable", "0"},
        {SettingKey::MaxTiles, "Tile Engine", "Max Tiles", "128"},
        {SettingKey::TileSizeX, "Tile Engine", "Tile Size X", "512"},
        {SettingKey::TileSizeY, "Tile Engine", "Tile Size Y", "512"},
        {SettingKey::SwapPath, "Tile Engine", "Swap Path", ""},
        {SettingKey::LeftMargin, "Print Settings", "Left Margin", "0"},
        {SettingKey::RightMargin, "Print Settings", "Right Margin", "0"},
        {SettingKey::TopMargin, "Print Settings", "Top Margin", "0"},
        {SettingKey::BottomMargin, "Print Settings", "Bottom Margin", "0"},
        {SettingKey::Gutter, "Print Settings", "Gutter", "0"},
        {SettingKey::Resolution, "Print Settings", "Resolution", "300"},
        {SettingKey::MultiAlbum, "Print Settings", "Multi Album", "0"},
        {SettingKey::MultiAlbumPages, "Print Settings", "Multi Album Pages", "0"},
};

// Reads any key as text so that string and integer defaults compare against the same column, e.g.
// MaxTiles reads Integer 128 and gives "128".
QString Read(const app::Settings& s, SettingKey key)
{
    return app::SettingInfo(key).type == app::SettingType::String ? s.String(key) : QString::number(s.Integer(key));
}

TEST_F(SettingsTest, EmptyStoreGivesEveryDefaultAndCreatesNothing)
{
    ASSERT_EQ(std::size(kDefaults), app::SettingsTable().size()) << "a setting has no expected default";
    auto s = settings();
    for (const DefaultCase& c : kDefaults) {
        const app::SettingDef& def = app::SettingInfo(c.key);
        EXPECT_STREQ(def.section, c.section) << c.name;
        EXPECT_STREQ(def.name, c.name);
        EXPECT_EQ(Read(s, c.key), QString::fromUtf8(c.expected)) << c.name;
        // No key is present in an empty store, so every value above came from the table's defaults
        // and none was written by reading.
        EXPECT_FALSE(s.Contains(c.key)) << c.name;
    }
    app::CustomColorArray white;
    // The expected colours are all 0xFFFFFF; a deleted custom colour reads back as this same white
    // in the tests below.
    white.fill(0xFFFFFF);
    EXPECT_EQ(s.CustomColors(), white);
    EXPECT_TRUE(s.Styles().empty());
    // Checked after all the reads above, so none of them, including CustomColors and Styles, may
    // create the file.
    EXPECT_FALSE(QFile::exists(ini())) << "reading settings must not create the store";
}

TEST_F(SettingsTest, StoredValuesReplaceDefaultsUnderTheirSection)
{
    for (const DefaultCase& c : kDefaults) {
        // Keys are written as "section/name", the QSettings group form, e.g. "Tile Engine/Max
        // Tiles".
        QString key = QString::fromUtf8(c.section) + "/" + c.name;
        if (app::SettingInfo(c.key).type == app::SettingType::String)
            store(key, QString("v-") + c.name);
        else
            store(key, 7);
    }
    auto s = settings();
    for (const DefaultCase& c : kDefaults) {
        // Strings must come back as "v-" plus their name, and integers as 7 once Read turns them
        // into text.
        QString want = app::SettingInfo(c.key).type == app::SettingType::String ? QString("v-") + c.name : "7";
        EXPECT_EQ(Read(s, c.key), want) << c.name;
    }
    // 7 is non-zero, so the boolean accessors over "Tile Engine/Enable" and "Bicubic Resizing"
    // read it as true.
    EXPECT_TRUE(s.TileEngineEnabled());
    EXPECT_TRUE(s.BicubicResizing());
}

TEST_F(SettingsTest, EmptyStoredStringIsKeptNotDefaulted)
{
    // An empty string stored on purpose: FramePath returns it rather than the default path, so a
    // stored key wins even when its value is empty.
    store("Program Settings/Frame Path", QString());
    EXPECT_EQ(settings().FramePath(), QString());
}

TEST_F(SettingsTest, BlankCustomRootAndFontListMeanNone)
{
    auto s = settings();
    // With nothing stored, both defaults are blank, and these accessors give an empty optional for
    // blank.
    EXPECT_FALSE(s.CustomGraphicsRoot());
    EXPECT_FALSE(s.FontListPath());
    // s was built before these writes and still sees them on its next read, so its values are not
    // fixed when it is constructed.
    store("Program Settings/Pers Path", "   \t ");
    store("Program Settings/Font list", " /home/u/lab.vzf ");
    // A value of only spaces and tabs counts as blank, while the font list path is trimmed of the
    // spaces around it.
    EXPECT_FALSE(s.CustomGraphicsRoot());
    EXPECT_EQ(s.FontListPath().value_or(""), "/home/u/lab.vzf");
    store("Program Settings/Pers Path", "  /srv/grafiche ");
    EXPECT_EQ(s.CustomGraphicsRoot().value_or(""), "/srv/grafiche");
}

TEST_F(SettingsTest, IntegerThatIsNotANumberTakesTheDefault)
{
    // "lots" does not parse, so MaxTiles falls back to its default 128, while " 256 " parses
    // despite its spaces and gives 256.
    store("Tile Engine/Max Tiles", "lots");
    store("Tile Engine/Tile Size X", " 256 ");
    // A stored 0 turns BicubicResizing off, overriding the default 1.
    store("Program Settings/Bicubic Resizing", 0);
    auto s = settings();
    EXPECT_EQ(s.MaxTiles(), 128);
    EXPECT_EQ(s.TileSizeX(), 256);
    EXPECT_FALSE(s.BicubicResizing());
}

TEST_F(SettingsTest, WrittenValuesAreReadBackByAnotherInstance)
{
    auto a = settings();
    // Each setter returns true once the value is written; b, a second instance, then reads all
    // three from the file.
    EXPECT_TRUE(a.SetLastFilePath("/home/u/album"));
    EXPECT_TRUE(a.SetPrintCurrResolution(600));
    EXPECT_TRUE(a.SetTileEngineEnabled(true));
    auto b = settings();
    EXPECT_EQ(b.LastFilePath(), "/home/u/album");
    EXPECT_EQ(b.PrintCurrResolution(), 600);
    EXPECT_TRUE(b.TileEngineEnabled());
    EXPECT_FALSE(b.Contains(SettingKey::FramePath)) << "writing one key must not write defaults";
}

TEST_F(SettingsTest, WriteIntoUnwritableLocationIsReported)
{
    // Creates an empty file named blocker, so "blocker/x.conf" needs a folder where a file stands
    // and the write cannot succeed.
    QFile blocker(filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    app::Settings s(filePath("blocker/x.conf"), "/p/"); // a file where a folder should be
    EXPECT_FALSE(s.SetMaxTiles(3));
}

TEST_F(SettingsTest, WhiteCustomColourIsStoredByDeletingTheValue)
{
    auto s = settings();
    ASSERT_TRUE(s.SetCustomColor(3, 0x0000FF));
    ASSERT_TRUE(s.SetCustomColor(4, 0x123456));
    EXPECT_EQ(s.CustomColor(3), 0x0000FFu);
    {
        QSettings raw(ini(), QSettings::IniFormat);
        EXPECT_TRUE(raw.contains("Custom Colors/3"));
    }
    // Storing white removes the key rather than writing the value; a missing key reads back as
    // white, so both forms give the same colour.
    ASSERT_TRUE(s.SetCustomColor(3, 0xFFFFFF));
    QSettings raw(ini(), QSettings::IniFormat);
    EXPECT_FALSE(raw.contains("Custom Colors/3"));
    EXPECT_EQ(s.CustomColor(3), 0xFFFFFFu);
    EXPECT_EQ(s.CustomColor(4), 0x123456u);
    // Valid indices run 0 to 15: the setter reports false for 16, and the getter gives white for
    // -1.
    EXPECT_FALSE(s.SetCustomColor(16, 0));
    EXPECT_EQ(s.CustomColor(-1), 0xFFFFFFu);
}

TEST_F(SettingsTest, OnlyChangedCustomColoursAreWrittenBack)
{
    auto s = settings();
    app::CustomColorArray before = s.CustomColors();
    app::CustomColorArray after = before;
    after[0] = 0x000000;
    after[15] = 0x00FF00;
    // Only the indices whose value differs between before and after are written, here 0 and 15, so
    // exactly those two keys appear under "Custom Colors".
    ASSERT_TRUE(s.SaveChangedCustomColors(before, after));
    QSettings raw(ini(), QSettings::IniFormat);
    raw.beginGroup("Custom Colors");
    QStringList keys = raw.childKeys();
    keys.sort();
    EXPECT_EQ(keys, QStringList({"0", "15"}));
    EXPECT_EQ(s.CustomColors(), after);
}

TEST_F(SettingsTest, StylesComeFromTheStyleKeyAndNeverNamePaths)
{
    store("style/matrimonio", "Matrimonio classico");
    store("style/moderno", "Moderno");
    // Neither ".." nor a 261-character key is returned as a style, because a style's key is used
    // as its folder name; only the two ordinary names remain.
    store("style/..", "fuori");
    store("style/" + QString(261, 'a'), "troppo lungo");
    std::vector<app::Style> styles = settings().Styles();
    ASSERT_EQ(styles.size(), 2u);
    QStringList folders;
    for (const app::Style& st : styles)
        folders << st.folder + "=" + st.text;
    // Sorted because the order in which Styles returns its entries is not checked.
    folders.sort();
    EXPECT_EQ(folders, QStringList({"matrimonio=Matrimonio classico", "moderno=Moderno"}));
}

TEST_F(SettingsTest, ProcessWideIniRedirectsDefaultConstructedSettings)
{
    // Sends every default-constructed Settings to this ini file until an empty path resets it; the
    // setting is process-wide, so the test resets it before returning, or later tests would read
    // this file.
    app::Settings::UseIniFileForProcess(ini());
    {
        app::Settings s;
        EXPECT_EQ(s.StoreLocation(), ini());
        // The write goes to the redirected file, which the fixture's Settings, built with an
        // explicit path, then reads back as 9.
        s.SetMaxTiles(9);
    }
    app::Settings::UseIniFileForProcess({});
    EXPECT_EQ(settings().MaxTiles(), 9);
    // After the reset, a default-constructed Settings uses the per-user store again instead of
    // this file.
    EXPECT_NE(app::Settings().StoreLocation(), ini());
}

TEST(SettingsName, UserStoreIsNamedByOrganisationAndProgram)
{
    // The default program name and the organisation both appear in the per-user store path;
    // another name changes that path, and an empty name brings back the default.
    EXPECT_EQ(app::Settings::ProgramName(), "orlimba");
    QString path = app::Settings().StoreLocation();
    EXPECT_TRUE(path.contains("Calvodis")) << path.toStdString();
    EXPECT_TRUE(path.contains("orlimba")) << path.toStdString();
    app::Settings::SetProgramName("album2");
    EXPECT_TRUE(app::Settings().StoreLocation().contains("album2"));
    app::Settings::SetProgramName({});
    EXPECT_EQ(app::Settings::ProgramName(), "orlimba");
}

} // namespace
