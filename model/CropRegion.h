#pragma once
// The crop region of the crop dialog: closed outlines in source-picture
// pixels (x to the right, y downwards) combined by union, difference and
// intersection, and the curved outlines ("Arrotonda") drawn through their
// vertices.
//
// A region is a list of closed outlines. Outlines that come out of a
// combination follow the polygon engine's orientation (holes turn the other
// way round); an outline drawn by the user and put in place of the region
// is kept exactly as drawn. An empty list is no region.
#include <vector>

namespace crop {

struct SPointI {
    int x = 0;
    int y = 0;
    friend bool operator==(const SPointI&, const SPointI&) = default;
};

struct SPointD {
    double x = 0.0;
    double y = 0.0;
};

using CPoly = std::vector<SPointI>;
using CRegion = std::vector<CPoly>;
using CPath = std::vector<SPointD>;

// How a new outline joins the region.
enum CombineMode : int {
    kClearRegion = 0,
    kReplace = 1,
    kUnion = 2,
    kSubtract = 3, // the region minus the outline
    kIntersect = 4,
};

// The mode a press of any crop tool starts: SHIFT and ALT intersect, SHIFT
// adds, ALT cuts away, neither replaces.
int CombineModeForKeys(bool shift, bool alt);

// Combines the region with a closed outline (first point repeated at the end
// or not). Mode 0 clears the region, 1 replaces it by the outline; 2, 3
// and 4 compute the union, the region minus the outline and the overlap.
// Result points are truncated to whole pixels.
void Combine(CRegion& region, const CPoly& shape, int mode);

// Area of the region in square pixels: what the outlines enclose under the
// even-odd rule (a hole is not counted).
double RegionArea(const CRegion& region);

// The closed cardinal spline through the outline's vertices, flattened into
// straight pieces no longer than about one and a half pixels (tension 0: the
// outline itself, straight edges). tension 0 to 1; 0.5 is the usual curve.
// Every vertex of the outline lies on the result.
CPath SplineOutline(const CPoly& outline, float tension);

// The spline outlines of every outline of the region.
std::vector<CPath> SplineRegion(const CRegion& region, float tension);

// Even-odd inside test of a point against closed outlines.
bool InsideEvenOdd(const std::vector<CPath>& outlines, double x, double y);

} // namespace crop
