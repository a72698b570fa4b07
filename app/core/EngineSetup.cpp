/*
 * Connects the settings to the engine parts that read them and turns folder settings into paths.
 * InitEngine installs two providers that build a fresh Settings on every call, so the tile
 * configuration and the bicubic flag reflect the settings at the moment they are asked for; the
 * image pixel limit and the undo memory bound are read once, when InitEngine runs.
 * LibraryFoldersFromSettings runs each folder setting through SettingPath, so a blank setting
 * becomes an empty path.
 */
#include "app/core/EngineSetup.h"

#include "app/core/Settings.h"
#include "imaging/ImageFile.h"
#include "imaging/TiledImage.h"
#include "model/FileNames.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "render/D3DImage.h"

#include <QFile>

#include <algorithm>

namespace app {

void InitEngine()
{
    // The lambda constructs its own Settings, so it always reads current values and does not
    // depend on anything still alive from InitEngine.
    imaging::SetTileEngineConfigProvider([] {
        const Settings settings;
        imaging::TileEngineConfig config;
        config.maxTiles = settings.MaxTiles();
        config.tileSizeX = settings.TileSizeX();
        config.tileSizeY = settings.TileSizeY();
        config.swapPath = settings.SwapPath().trimmed().toStdString();
        return config;
    });
    // Read when a picture's texture size is worked out, so that a changed
    // setting applies to the next picture loaded.
    render::SetBicubicResizingSource([] { return Settings().BicubicResizing(); });
    velz_imagelist::InstallImageListWriter();
    // A nonsense limit (zero or less) leaves the default in force.
    const int maxPixels = Settings().MaxImagePixels();
    // A limit of zero or less falls back to 2^30 pixels (1073741824); any positive value is used
    // as given.
    imaging::SetImageDecodePixelLimit(maxPixels > 0 ? uint64_t(maxPixels) : uint64_t(1) << 30);
    const int undoMB = Settings().UndoMemoryMB();
    // Megabytes are shifted by 20 into bytes, with a floor of 1: 64 gives 67108864 bytes, and 0 or
    // -5 gives 1048576.
    treeNode::CVelanzaTreeNode::SetDefaultUndoMemoryLimit(size_t(std::max(undoMB, 1)) << 20);
}

std::filesystem::path SettingPath(const QString& value)
{
    const QString trimmed = value.trimmed();
    // A value that is blank or only whitespace yields an empty path, which callers take as "not
    // set".
    return trimmed.isEmpty() ? std::filesystem::path() : model::Utf8Path(QFile::encodeName(trimmed).toStdString());
}

treeNode::SLibraryFolders LibraryFoldersFromSettings(const std::string& projectFolder)
{
    const Settings settings;
    treeNode::SLibraryFolders folders;
    folders.frames = SettingPath(settings.FramePath());
    folders.effects = SettingPath(settings.EffectPath());
    folders.images = SettingPath(settings.ImagePath());
    folders.templates = SettingPath(settings.TemplatePath());
    folders.pageTemplates = SettingPath(settings.PageTemplatePath());
    folders.personal = SettingPath(settings.PersPath());
    // The project folder is used only when "Pers Path" is blank and a project folder was passed;
    // otherwise personal stays empty.
    if (folders.personal.empty() && !projectFolder.empty())
        folders.personal = model::Utf8Path(projectFolder);
    return folders;
}

} // namespace app
