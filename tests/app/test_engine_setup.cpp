// The engine start-up takes its limits from the settings.
#include "app/core/EngineSetup.h"
#include "app/core/Settings.h"
#include "imaging/TiledImage.h"
#include "model/Nodes.h"
#include "render/D3DImage.h"
#include "tests/common/TempFolder.h"

#include <gtest/gtest.h>

#include <QSettings>

TEST(EngineSetup, UndoBoundAndTileSettingsComeFromTheSettings)
{
    testutil::TempFolder dir;
    const QString ini = QString::fromStdString((dir / "orlimba.conf").string());
    {
        QSettings raw(ini, QSettings::IniFormat);
        raw.setValue("Program Settings/Undo Memory MB", 8);
        raw.setValue("Tile Engine/Max Tiles", 7);
    }
    app::Settings::UseIniFileForProcess(ini);
    app::InitEngine();
    treeNode::CVelanzaTreeNode album(nullptr);
    EXPECT_EQ(album.UndoMemoryLimit(), size_t(8) << 20);
    ASSERT_TRUE(imaging::ResetTileEngineConfig());
    EXPECT_EQ(imaging::CurrentTileEngineConfig().maxTiles, 7);
    EXPECT_EQ(imaging::CurrentTileEngineConfig().tileSizeX, 512);

    // A nonsense bound still leaves room for one snapshot.
    {
        QSettings raw(ini, QSettings::IniFormat);
        raw.setValue("Program Settings/Undo Memory MB", -5);
    }
    app::InitEngine();
    treeNode::CVelanzaTreeNode second(nullptr);
    EXPECT_EQ(second.UndoMemoryLimit(), size_t(1) << 20);

    app::Settings::UseIniFileForProcess({});
    imaging::ResetTileEngineConfig();
    treeNode::CVelanzaTreeNode::SetDefaultUndoMemoryLimit(treeNode::CVelanzaTreeNode::kDefaultUndoMemoryLimit);
}

TEST(EngineSetup, BicubicResizingFollowsTheSettingAsItChanges)
{
    testutil::TempFolder dir;
    const QString ini = QString::fromStdString((dir / "orlimba.conf").string());
    app::Settings::UseIniFileForProcess(ini);
    render::SetBicubicResizing(true);
    app::InitEngine();
    for (int value : {0, 1, 0}) {
        {
            QSettings raw(ini, QSettings::IniFormat);
            raw.setValue("Program Settings/Bicubic Resizing", value);
        }
        EXPECT_EQ(render::BicubicResizing(), value != 0) << value;
    }
    {
        QSettings raw(ini, QSettings::IniFormat);
        raw.remove("Program Settings/Bicubic Resizing");
    }
    EXPECT_TRUE(render::BicubicResizing()) << "on by default";

    app::Settings::UseIniFileForProcess({});
    render::SetBicubicResizing(true);
}
