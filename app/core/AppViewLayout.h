#pragma once
// Where the page view sits inside the view pane: as large as the pane allows
// at the current page's aspect ratio, centred.
#include <QRect>

namespace app {

// Aspect used when no page is current.
inline constexpr double kNoPageAspect = 2.0;

// The control's rectangle in a pane of width x height for a page of aspect
// (width over height). A narrower page gets the full height and is centred
// horizontally; a wider one the full width, centred vertically; products and
// halvings are truncated to whole pixels.
QRect PlacePageControl(int width, int height, double aspect);

} // namespace app
