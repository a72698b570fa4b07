#pragma once
// Placing a photograph of the project's image list on the current page, as
// a drop (or double click) from the photo browser does. The page view and
// the command line's "add-photo" share it.
#include <functional>
#include <string>

namespace treeNode {

class CVelanzaTreeNode;
class CImgTreeNode;

// Size of a dropped photograph: both scales, so its height in page units
// (a photograph is 1 high before scaling).
inline constexpr float kDropScale = 0.2f;

struct SPhotoDrop {
    float x = 0.0f; // the drop point, page units
    float y = 0.0f;
    float scale = kDropScale;
    bool background = false; // CTRL held: the photograph becomes the page background
    // Loads the picture of a node whose picture is new (at least its natural
    // size); nothing to leave it to the next draw.
    std::function<void(CImgTreeNode&)> loadPicture;
};

enum class PhotoDropKind {
    None,        // nothing happened (no current page, or no such photograph)
    Added,       // a new photograph at the point
    Replaced,    // the one selected photograph shows the new picture
    TookGraphic, // the new photograph took the place of the one selected graphic
    IntoFrame,   // the new photograph went into the one selected masked frame
    Background,  // the new photograph became the page background
};

// Drops the photograph `thumb` (an entry of the album's image list) on the
// current page. With one object selected it acts on that object: a
// photograph shows the new picture instead (its old picture loses a use), a
// graphic makes way for the new photograph (which takes its place, geometry
// and colours, and is selected), a masked frame receives it at its own
// position. Otherwise the selection is cleared and the photograph is added
// with its centre at the point. Records one undo snapshot, counts one more
// use of the entry and returns the node that shows the picture; nothing
// (and no change) without a current page or when the list has no such entry.
CImgTreeNode* AddPhotoAt(CVelanzaTreeNode& album, const std::string& thumb, const SPhotoDrop& drop,
                         PhotoDropKind* kind = nullptr);

} // namespace treeNode
