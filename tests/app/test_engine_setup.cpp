// The engine start-up takes its limits from the settings.
#include "app/core/EngineSetup.h"
#include "app/core/Settings.h"
#include "imaging/Image.h"
#include "imaging/ImageFile.h"
#include "imaging/TiledImage.h"
#include "model/Nodes.h"
#include "render/D3DImage.h"
#include "tests/common/TempFolder.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSettings>

TEST(EngineSetup, UndoBoundAndTileSettingsComeFromTheSettings)
{
    testutil::TempFolder dir;
    // The settings file lives in the test's temporary folder, so writing to it leaves the user's
    // settings untouched.
    const QString ini = QString::fromStdString((dir / "orlimba.conf").string());
    {
        QSettings raw(ini, QSettings::IniFormat);
        raw.setValue("Program Settings/Undo Memory MB", 8);
        raw.setValue("Tile Engine/Max Tiles", 7);
    }
    // This points the settings of the whole process at this file. Every test here clears it again
    // at the end so later tests read the defaults.
    app::Settings::UseIniFileForProcess(ini);
    // InitEngine sets the default undo limit for albums made after it. With 8 MB, an album gets 8
    // << 20 = 8388608 bytes.
    app::InitEngine();
    treeNode::CVelanzaTreeNode album(nullptr);
    EXPECT_EQ(album.UndoMemoryLimit(), size_t(8) << 20);
    // Rebuilding the tile configuration picks up Max Tiles = 7. The tile width was not set, so it
    // stays at 512.
    ASSERT_TRUE(imaging::ResetTileEngineConfig());
    EXPECT_EQ(imaging::CurrentTileEngineConfig().maxTiles, 7);
    EXPECT_EQ(imaging::CurrentTileEngineConfig().tileSizeX, 512);

    // A nonsense bound still leaves room for one snapshot.
    {
        QSettings raw(ini, QSettings::IniFormat);
        raw.setValue("Program Settings/Undo Memory MB", -5);
    }
    // With -5 MB the engine falls back to 1 MB (1 << 20 bytes), which is still room for one
    // snapshot. Only an album made after the call shows the new default, hence the second album.
    app::InitEngine();
    treeNode::CVelanzaTreeNode second(nullptr);
    EXPECT_EQ(second.UndoMemoryLimit(), size_t(1) << 20);

    // The settings file, tile configuration and default undo limit all belong to the process, so
    // they are put back for the tests that follow.
    app::Settings::UseIniFileForProcess({});
    imaging::ResetTileEngineConfig();
    treeNode::CVelanzaTreeNode::SetDefaultUndoMemoryLimit(treeNode::CVelanzaTreeNode::kDefaultUndoMemoryLimit);
}

TEST(EngineSetup, BicubicResizingFollowsTheSettingAsItChanges)
{
    testutil::TempFolder dir;
    const QString ini = QString::fromStdString((dir / "orlimba.conf").string());
    app::Settings::UseIniFileForProcess(ini);
    // The flag starts switched on, so what the loop sees comes from the settings and not from a
    // leftover value.
    render::SetBicubicResizing(true);
    app::InitEngine();
    // InitEngine is not called inside the loop. The flag follows each value written to the file
    // (0, then 1, then 0) on its own.
    for (int value : {0, 1, 0}) {
        {
            QSettings raw(ini, QSettings::IniFormat);
            raw.setValue("Program Settings/Bicubic Resizing", value);
        }
        EXPECT_EQ(render::BicubicResizing(), value != 0) << value;
    }
    {
        QSettings raw(ini, QSettings::IniFormat);
        // With the key removed, bicubic resizing is on.
        raw.remove("Program Settings/Bicubic Resizing");
    }
    EXPECT_TRUE(render::BicubicResizing()) << "on by default";

    app::Settings::UseIniFileForProcess({});
    render::SetBicubicResizing(true);
}

// The pixel limit for pictures is the setting's: a picture one pixel over it
// is refused with a message naming the file and its size, one at it loads;
// without the setting the default (32768 x 32768) holds.
TEST(EngineSetup, PictureSizeLimitComesFromTheSettings)
{
    testutil::TempFolder dir;
    // 100 x 100 is 10000 pixels, exactly the limit set below. 101 x 100 is 10100 pixels and goes
    // over it.
    const std::string small = (dir / "100x100.png").string(), wide = (dir / "101x100.png").string();
    for (const auto& [path, width] : {std::pair{small, 100}, std::pair{wide, 101}}) {
        QImage picture(width, 100, QImage::Format_RGB32);
        picture.fill(0xFF336699u);
        ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
    }
    auto load = [](const std::string& path) {
        imaging::CImage image;
        // The same load options are used for every picture, so only the pixel limit decides the
        // result.
        return imaging::LoadImage(image, path, {.channels = 0, .factor = 1});
    };
    const QString ini = QString::fromStdString((dir / "orlimba.conf").string());
    app::Settings::UseIniFileForProcess(ini);
    {
        QSettings raw(ini, QSettings::IniFormat);
        raw.setValue("Program Settings/Max Image Pixels", 100 * 100);
    }
    app::InitEngine();
    EXPECT_TRUE(load(small).ok) << load(small).error;
    const imaging::ImageLoadResult refused = load(wide);
    EXPECT_FALSE(refused.ok);
    // The refusal gives the size as "101 x 100 pixels refused" and also names the file's path.
    EXPECT_NE(refused.error.find("101 x 100 pixels refused"), std::string::npos) << refused.error;
    EXPECT_NE(refused.error.find(wide), std::string::npos) << refused.error;

    // A limit of zero or below is not applied, so the wider picture loads again after each
    // InitEngine.
    for (int nonsense : {0, -7}) {
        {
            QSettings raw(ini, QSettings::IniFormat);
            raw.setValue("Program Settings/Max Image Pixels", nonsense);
        }
        app::InitEngine();
        EXPECT_TRUE(load(wide).ok) << nonsense;
    }

    app::Settings::UseIniFileForProcess({});
    // The decode limit is process-wide, so it goes back to kMaxSide squared. The cast makes the
    // product 64-bit.
    imaging::SetImageDecodePixelLimit(uint64_t(imaging::CImage::kMaxSide) * imaging::CImage::kMaxSide);
}
