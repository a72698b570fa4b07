#pragma once
// Placing library pictures on a page: a graphic, a frame, an effect (a
// project photograph is placed by AddPhotoAt, PhotoDrop.h). The page view's
// drops and the browser bars' double clicks share these operations with any
// other front end, so a dropped object lands the same way wherever it comes from.
//
// Every operation works on the given page, records one undo snapshot of it
// before changing anything, keeps the use counts of the project's image list
// (only photographs count), marks the page changed, and returns the node that
// was placed or changed, or nothing when nothing happened.
#include "model/ObjectGeometry.h"

#include <functional>
#include <string>

namespace treeNode {

class CPaginaTreeNode;
class CImgTreeNode;
class CTreeNode;

// Reads a new node's picture far enough to know its natural size (the page
// view loads it on its device). False when the picture cannot be read: the
// placing is then given up. An empty loader leaves the natural size alone.
using PictureLoader = std::function<bool(CImgTreeNode&)>;

// A loader that reads only the size of the picture file the host names for
// the node (no decoding, no device): what the command line and the page view
// place with.
bool LoadPictureSize(CImgTreeNode& node);

// Keys held while dropping.
struct SDropKeys {
    bool ctrl = false;
    bool alt = false;
    bool space = false;
};

// A library graphic (personal: from the personal library):
//  - CTRL: it becomes the page background (a photograph shown there before
//    gives back its use);
//  - one selected graphic: that graphic shows the new picture;
//  - one selected photograph: the graphic takes its place in the stacking
//    order, its position, size, rotation and colours, and is selected (the
//    photograph's use is given back);
//  - one selected masked frame: the graphic goes into the frame at the
//    frame's centre, 0.2 high;
//  - otherwise the selection is cleared and the graphic is added on top,
//    0.2 high, centred at `at`.
// Graphics never count as uses of the project's image list.
CTreeNode* PlaceGraphic(CPaginaTreeNode& page, const std::string& name, bool personal, SPoint at, const SDropKeys& keys,
                        const PictureLoader& load = {});

// A frame:
//  - CTRL and SPACE: it becomes the page background;
//  - CTRL: it covers the whole page, centred and locked (masked with ALT;
//    with ALT the selected objects go into it);
//  - otherwise (masked with ALT): with no selected object it is 0.2 high,
//    centred at `at`; with a selection it takes the size and rotation of the
//    one selected object (or the bounding box of several) and the selected
//    objects go into it.
CTreeNode* PlaceFrame(CPaginaTreeNode& page, const std::string& name, bool personal, SPoint at, const SDropKeys& keys,
                      const PictureLoader& load = {});

// Gives the one selected photograph or frame the effect `name` (replacing
// an earlier one). Nothing unless exactly one photograph or frame is selected.
CTreeNode* ApplyEffectToSelection(CPaginaTreeNode& page, const std::string& name, bool personal);

} // namespace treeNode
