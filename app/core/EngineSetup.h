#pragma once
// The start-up every front end (the GUI, the command line) runs before it
// touches a project: connects the settings to the engine parts that read
// them later and installs the writers the project document calls.

#include "model/HeadlessHost.h"

#include <QString>

#include <filesystem>
#include <string>

namespace app {

// A folder setting as a path (empty when the setting is blank).
std::filesystem::path SettingPath(const QString& value);

// The picture library folders the settings name. Without a custom root
// ("Pers Path"), custom graphics are looked up in projectFolder (when given).
treeNode::SLibraryFolders LibraryFoldersFromSettings(const std::string& projectFolder);

// Installs the tile engine's settings provider (read from the "Tile Engine"
// section when the first tiled image is created), the source of "Bicubic
// Resizing" for picture textures (read at each load) and the image list writer
// of project saves, and sets the memory bound of the undo snapshots ("Undo
// Memory MB") for the albums opened from then on. Safe to call more than once.
void InitEngine();

} // namespace app
