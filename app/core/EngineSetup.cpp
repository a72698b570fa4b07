#include "app/core/EngineSetup.h"

#include "app/core/Settings.h"
#include "imaging/ImageFile.h"
#include "imaging/TiledImage.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "render/D3DImage.h"

#include <algorithm>

namespace app {

void InitEngine()
{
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
    imaging::SetImageDecodePixelLimit(maxPixels > 0 ? uint64_t(maxPixels) : uint64_t(1) << 30);
    const int undoMB = Settings().UndoMemoryMB();
    treeNode::CVelanzaTreeNode::SetDefaultUndoMemoryLimit(size_t(std::max(undoMB, 1)) << 20);
}

} // namespace app
