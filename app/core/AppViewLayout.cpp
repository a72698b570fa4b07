// Placement of the page view in its pane.
#include "app/core/AppViewLayout.h"

#include <cmath>

namespace app {

QRect PlacePageControl(int width, int height, double aspect)
{
    // !(aspect > 0.0) also catches NaN; zero, negative and infinite aspects fall back too.
    if (!(aspect > 0.0) || !std::isfinite(aspect))
        aspect = kNoPageAspect;
    // A zero-height pane counts as square. In an 800x400 pane (2.0), aspect 1.5 gives w = 600 at x
    // = 100.
    const double viewAspect = height == 0 ? 1.0 : double(width) / double(height);
    if (aspect < viewAspect) {
        const int w = int(height * aspect);
        return QRect((width - w) / 2, 0, w, height);
    }
    if (aspect > viewAspect) {
        const int h = int(width / aspect);
        return QRect(0, (height - h) / 2, width, h);
    }
    return QRect(0, 0, width, height);
}

} // namespace app
