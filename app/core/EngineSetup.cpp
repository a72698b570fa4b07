#include "app/core/EngineSetup.h"

#include "app/core/Settings.h"
#include "imaging/TiledImage.h"
#include "model/ImageList.h"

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
    velz_imagelist::InstallImageListWriter();
}

} // namespace app
