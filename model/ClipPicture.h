#pragma once
// The cut of a photograph: the crop region becomes the alpha mask of a new
// picture (a TIFF with alpha in the project's "rif" folder), and the new
// photograph is laid over its source on the page.
//
// The mask: every outline of the region is drawn as its spline ("Arrotonda"
// tension) and filled under the even-odd rule, anti-aliased. "Sfuma"
// (feather f, 0 to 1) fades it towards the outline: seen from the centre
// of an outline, a point at the fraction t of the way out to the outline
// is opaque up to t = 1 - f and falls linearly to transparent at t = 1.
// Holes fade their outer shape towards their own edges as well.
#include "imaging/Image.h"
#include "model/CropRegion.h"
#include "model/ImageList.h"
#include "model/PlaceObjects.h"

#include <cstdint>
#include <string>
#include <vector>

namespace crop {

// A rectangle of source pixels, right and bottom exclusive.
struct SBounds {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
};

// Where a cut lies in its source: the centre in units of the source height,
// origin at the source's centre, y upwards, and the height ratio.
struct SCropGeometry {
    float cropX = 0.0f;
    float cropY = 0.0f;
    float ratio = 0.0f;
};

// The whole pixels the region's spline outlines reach, clamped to a picture
// of w x h (left and right to 0..w-1, top and bottom to 0..h-1). Empty when
// there is no region or nothing of it lies on the picture.
SBounds ClipBounds(const CRegion& region, float tension, int w, int h);

// The mask over the bounds, one byte per pixel, rows from the top (255
// opaque).
std::vector<uint8_t> RenderClipMask(const CRegion& region, float tension, float feather, const SBounds& bounds);

SCropGeometry CropGeometry(const SBounds& bounds, int w, int h);

struct SClipResult {
    bool ok = false;
    SBounds bounds;
    std::string error;
};

// Cuts the region out of source (rows bottom-up, 3 or 4 channels; with
// alpha, the cut keeps the source's transparency) and writes it as an
// uncompressed TIFF with alpha to path.
SClipResult MakeClipPicture(const imaging::CImage& source, const CRegion& region, float tension, float feather,
                            const std::string& path);

// What the image list's AddCroppedImage asks to write: the cut of one
// source picture.
class CClipPictureSource : public velz_imagelist::ICroppedPictureSource {
public:
    CClipPictureSource(const imaging::CImage& source, CRegion region, float tension, float feather);
    bool WriteCroppedPicture(const std::string& path, float& cropX, float& cropY, float& ratio) override;
    // The last attempt's result (bounds, or why it failed).
    const SClipResult& Result() const { return m_result; }

private:
    const imaging::CImage& m_source;
    CRegion m_region;
    float m_tension;
    float m_feather;
    SClipResult m_result;
};

} // namespace crop

namespace treeNode {

class CImgTreeNode;

// Places the photograph of the image list entry `thumb` (a cut of photo)
// beside photo in its parent, laid over photo with the entry's crop values,
// selected alone, with one use more. One undo step of the page comes before
// it unless the page's newest snapshot already shows the page as it is (the
// caller recorded one). Nothing when photo has no parent or album, or the
// entry does not exist.
CImgTreeNode* PlaceClip(CImgTreeNode& photo, const std::string& thumb, const PictureLoader& load = {});

} // namespace treeNode
