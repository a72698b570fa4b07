// Title and status-bar texts of the main window.
#include "app/core/AppFrameText.h"

#include <gtest/gtest.h>

namespace {

// FormatNumbers fills each %d in turn from the list. A %d left without a number stays as written,
// %s is kept, and a lone % is plain text. In "%%d" the first % stays and "%d" takes the 5.
TEST(AppFrameText, NumbersReplaceOnlyPercentD)
{
    EXPECT_EQ(app::FormatNumbers("%d / %d", {3, 12}), "3 / 12");
    EXPECT_EQ(app::FormatNumbers("%s (%d x %d) %d", {300, 200}), "%s (300 x 200) %d"); // too few numbers
    EXPECT_EQ(app::FormatNumbers("100%", {1}), "100%");
    EXPECT_EQ(app::FormatNumbers("%%d", {5}), "%5");
}

// The blanks before a text are half of the room the pane leaves: 20 characters for the counter and
// 22 for the size. An empty pane is 1 or 8 blanks, and a text wider than its pane gets no blanks.
TEST(AppFrameText, PanesCentreTheirTextsByLeftBlanks)
{
    EXPECT_EQ(app::PageCounterText(false, 0, 0), " ");
    EXPECT_EQ(app::PageSizeText(false, 0, 0), "        ");
    // The page index is zero-based, so index 2 shows as page 3.
    EXPECT_EQ(app::PageCounterText(true, 2, 12), QString(7, ' ') + "3 / 12");    // (20 - 6) / 2
    EXPECT_EQ(app::PageCounterText(true, 0, 1), QString(7, ' ') + "1 / 1");      // (20 - 5) / 2
    EXPECT_EQ(app::PageSizeText(true, 300, 200), QString(6, ' ') + "300 x 200"); // (22 - 9) / 2
    QString wide = app::PageSizeText(true, 1234567890, 1234567890);
    EXPECT_EQ(wide, "1234567890 x 1234567890");
}

TEST(AppFrameText, TitleIsTheCaptionOrTheProgram)
{
    EXPECT_EQ(app::FrameTitle(""), "Orlimba");
    EXPECT_EQ(app::FrameTitle("Rossi (300 x 200)"), "Rossi (300 x 200)");
}

} // namespace
