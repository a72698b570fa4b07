// Placement of the page view at the page's aspect ratio.
#include "app/core/AppViewLayout.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

void PrintTo(const QRect& r, std::ostream* os)
{
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}

namespace {

TEST(AppViewLayout, PageKeepsItsAspectCentredInThePane)
{
    struct Case {
        int w, h;
        double aspect;
        QRect want;
    };
    const Case cases[] = {
            {1000, 500, 1.5, QRect(125, 0, 750, 500)}, // narrower page: full height
            {1000, 500, 3.0, QRect(0, 83, 1000, 333)}, // wider: full width, (500 - 333) / 2 above
            {1000, 500, 2.0, QRect(0, 0, 1000, 500)},  // same aspect: the whole pane
            {101, 100, 1.0, QRect(0, 0, 100, 100)},    // 1 < 1.01: the free pixel halves to 0
            {300, 0, 2.0, QRect(0, -75, 300, 150)},    // no height: pane aspect counts as 1
            {0, 0, 0.0, QRect(0, 0, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::PlacePageControl(c.w, c.h, c.aspect), c.want) << c.w << "x" << c.h << " a=" << c.aspect;
}

TEST(AppViewLayout, MissingOrBrokenAspectUsesTheNoPageAspect)
{
    const double broken[] = {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()};
    for (double a : broken)
        EXPECT_EQ(app::PlacePageControl(800, 600, a), app::PlacePageControl(800, 600, app::kNoPageAspect)) << a;
}

} // namespace
