// The page view on screen, driven by real mouse, wheel and key events.
#include "ViewWorld.h"

#include "app/core/CommandTable.h"
#include "imaging/Image.h"
#include "render/D3DObj.h"
#include "render/SceneDraw.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTimer>

#include <cmath>
#include <functional>
#include <numbers>

using namespace viewtest;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The members are initialised after the ViewWorld constructor, so the photos go onto a page
// already shown. At scale 0.2, the 1.5 x 1.0 natural size makes each 0.3 x 0.2: a spans x -0.65 to
// -0.35 and y 0.1 to 0.3, and b spans x 0.25 to 0.55 and y -0.2 to 0.0.
struct TwoPhotos : ViewWorld {
    CImgTreeNode* a = AddPhoto("a.png", -0.5f, 0.2f);
    CImgTreeNode* b = AddPhoto("b.png", 0.4f, -0.1f);
};

} // namespace

TEST(PageView, MapsPixelsViewUnitsAndPageUnitsBothWays)
{
    REQUIRE_DISPLAY();
    ViewWorld w(400, 200);
    ASSERT_TRUE(w.ok);
    // In this 400 x 200 widget, 200 pixels make one view unit, with y growing upward: view x = px
    // / 200 - 1 and view y = 0.5 - py / 200. Page = (view - pan) / zoom, so pixel (300, 50) gives
    // view (0.5, 0.25) and page ((0.5 - 0.1) / 2, (0.25 + 0.2) / 2) = (0.2, 0.225).
    w.engine.View().SetZoom(2.0f, 2.0f);
    w.engine.View().SetPan(0.1f, -0.2f);
    QPointF view;
    ASSERT_TRUE(w.view->ViewPointFromPixel(QPointF(300, 50), view));
    EXPECT_DOUBLE_EQ(view.x(), 300.0 / 200 - 1.0);
    EXPECT_DOUBLE_EQ(view.y(), 0.5 - 50.0 / 200);
    // Pixel x -1 and pixel y 200 lie just outside the widget, so they have no view point.
    EXPECT_FALSE(w.view->ViewPointFromPixel(QPointF(-1, 50), view));
    EXPECT_FALSE(w.view->ViewPointFromPixel(QPointF(100, 200), view));
    const QPointF page = w.view->PageFromPixel(QPointF(300, 50));
    EXPECT_NEAR(page.x(), (0.5 - 0.1) / 2.0, 1e-6);
    EXPECT_NEAR(page.y(), (0.25 + 0.2) / 2.0, 1e-6);
    const QPointF back = w.view->PixelFromPage(page);
    EXPECT_NEAR(back.x(), 300.0, 1e-6);
    EXPECT_NEAR(back.y(), 50.0, 1e-6);
}

TEST(PageView, ClickCtrlClickAndEmptyClickSelect)
{
    REQUIRE_DISPLAY();
    TwoPhotos w;
    ASSERT_TRUE(w.ok);
    // A plain click selects only a, CTRL+click adds b, and a second CTRL+click on a takes it out
    // again. A click on empty page clears the selection. None of this makes an undo record.
    QTest::mouseClick(w.Surface(), Qt::LeftButton, Qt::NoModifier, w.Px(-0.5f, 0.2f));
    EXPECT_EQ(w.Page().SelectionList(), NodeList{w.a});
    QTest::mouseClick(w.Surface(), Qt::LeftButton, Qt::ControlModifier, w.Px(0.4f, -0.1f));
    EXPECT_EQ(w.Page().SelectionList(), (NodeList{w.a, w.b}));
    QTest::mouseClick(w.Surface(), Qt::LeftButton, Qt::ControlModifier, w.Px(-0.5f, 0.2f));
    EXPECT_EQ(w.Page().SelectionList(), NodeList{w.b});
    QTest::mouseClick(w.Surface(), Qt::LeftButton, Qt::NoModifier, w.Px(0.0f, 0.4f));
    EXPECT_TRUE(w.Page().SelectionList().empty());
    EXPECT_FALSE(w.album->CanUndo());
}

TEST(PageView, RubberBandSelectsWhatItCrossesAndIsDrawnWhileDragging)
{
    REQUIRE_DISPLAY();
    TwoPhotos w;
    ASSERT_TRUE(w.ok);
    // The band from (0, 0.05) to (0.3, -0.05) reaches into b's box, which starts at x 0.25 and
    // ends at y 0.0, and misses a entirely. The band shows only while the button is held.
    QTest::mousePress(w.Surface(), Qt::LeftButton, Qt::NoModifier, w.Px(0.0f, 0.05f));
    w.MoveTo(w.Px(0.3f, -0.05f));
    EXPECT_TRUE(w.view->GLWidget()->BandVisible());
    EXPECT_EQ(w.view->CursorId(), editor::kCursorBand);
    QTest::mouseRelease(w.Surface(), Qt::LeftButton, Qt::NoModifier, w.Px(0.3f, -0.05f));
    EXPECT_FALSE(w.view->GLWidget()->BandVisible());
    EXPECT_EQ(w.Page().SelectionList(), NodeList{w.b});
}

TEST(PageView, OverlappingObjectsAreChosenFromAMenuThatShowsTheHighlightedOne)
{
    REQUIRE_DISPLAY();
    ViewWorld w;
    ASSERT_TRUE(w.ok);
    CImgTreeNode* a = w.AddPhoto("a.png", 0.0f, 0.0f);
    // a and b overlap at (0.02, 0.02), so a click there opens a menu for choosing between them.
    CImgTreeNode* b = w.AddPhoto("b.png", 0.05f, 0.05f);
    // While the menu is open: walk down to the first object, then the
    // second, and take it.
    std::vector<bool> previewA, previewB;
    QString firstEntry;
    int tries = 0;
    // The timer is set before the click because the click opens the menu modally and returns only
    // once it closes. drive re-arms itself every 10 ms, up to 200 tries, until the popup is
    // active.
    std::function<void()> drive = [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            if (++tries < 200)
                QTimer::singleShot(10, drive);
            return;
        }
        firstEntry = menu->actions().value(0) ? menu->actions().value(0)->text() : QString();
        QTest::keyClick(menu, Qt::Key_Down); // "Seleziona tutto"
        QTest::keyClick(menu, Qt::Key_Down); // a
        // Each highlighted entry is sampled: highlighting an object selects just that object while
        // the menu is open.
        previewA.push_back(a->IsSelected());
        previewB.push_back(b->IsSelected());
        QTest::keyClick(menu, Qt::Key_Down); // b
        previewA.push_back(a->IsSelected());
        previewB.push_back(b->IsSelected());
        QTest::keyClick(menu, Qt::Key_Return);
    };
    QTimer::singleShot(10, drive);
    QTest::mouseClick(w.Surface(), Qt::LeftButton, Qt::NoModifier, w.Px(0.02f, 0.02f));
    EXPECT_EQ(firstEntry, QStringLiteral("Seleziona tutto"));
    EXPECT_EQ(previewA, (std::vector<bool>{true, false}));
    EXPECT_EQ(previewB, (std::vector<bool>{false, true}));
    EXPECT_EQ(w.Page().SelectionList(), NodeList{b});
    EXPECT_FALSE(w.album->CanUndo());
}

TEST(PageView, MovingTheSelectionIsOneUndoRecord)
{
    REQUIRE_DISPLAY();
    TwoPhotos w;
    ASSERT_TRUE(w.ok);
    QSignalSpy changes(&w.events, &app::DocumentEvents::changed);
    // The spy collects the flags of every change the document reports during the drag; they are
    // OR'd together below.
    w.Drag(w.Px(-0.5f, 0.2f), {w.Px(-0.45f, 0.2f), w.Px(-0.4f, 0.1f), w.Px(-0.3f, 0.0f)});
    // Pixels are whole: the photograph lands within a pixel of the pointer.
    const float pixel = 1.0f / (200 * 0.9f);
    EXPECT_NEAR(w.a->GetX(), -0.3f, pixel);
    EXPECT_NEAR(w.a->GetY(), 0.0f, pixel);
    unsigned told = 0;
    for (const QList<QVariant>& c : changes)
        told |= c.at(0).toUInt();
    EXPECT_TRUE(told & app::PageContent);
    EXPECT_TRUE(told & app::UndoStacks);
    EXPECT_TRUE(w.engine.Enabled(app::ID_EDIT_UNDO));
    EXPECT_EQ(w.UndoRecords(), 1);
    // After UndoRecords, a is back at -0.5, so the single record covered the whole drag.
    EXPECT_FLOAT_EQ(w.Page().Child(0)->GetX(), -0.5f);
}

TEST(PageView, CornerDragKeepsTheAspectUnlessShiftIsHeld)
{
    REQUIRE_DISPLAY();
    for (const bool shift : {false, true}) {
        SCOPED_TRACE(shift ? "shift" : "no shift");
        // Each pass builds a new world, so its single undo record is counted on its own.
        ViewWorld w;
        ASSERT_TRUE(w.ok);
        CImgTreeNode* p = w.AddPhoto("p.png", 0.0f, 0.0f, 0xFF808080, 0.4f);
        QTest::mouseClick(w.Surface(), Qt::LeftButton, Qt::NoModifier, w.Px(0.0f, 0.0f));
        const Qt::KeyboardModifiers keys = shift ? Qt::ShiftModifier : Qt::NoModifier;
        // The top-right corner of a 0.6 x 0.4 box, dragged out and up.
        w.Drag(w.Px(0.3f, 0.2f), {w.Px(0.35f, 0.22f), w.Px(0.45f, 0.24f)}, keys);
        const float ratio = p->GetScaleX() / p->GetScaleY();
        EXPECT_GT(p->GetScaleX(), 0.45f);
        if (shift) {
            EXPECT_GT(std::fabs(ratio - 1.0f), 0.05f);
        } else {
            EXPECT_NEAR(ratio, 1.0f, 1e-4f);
        }
        // The bottom-left corner stays.
        const SPoint corner = p->Geometry().ToPage(-0.75f, -0.5f);
        EXPECT_NEAR(corner.x, -0.3f, 1e-4f);
        EXPECT_NEAR(corner.y, -0.2f, 1e-4f);
        EXPECT_EQ(w.UndoRecords(), 1);
    }
}

TEST(PageView, TheRotateHandleTurnsTheObject)
{
    REQUIRE_DISPLAY();
    ViewWorld w;
    ASSERT_TRUE(w.ok);
    CImgTreeNode* p = w.AddPhoto("p.png", 0.0f, 0.0f, 0xFF808080, 0.4f);
    QTest::mouseClick(w.Surface(), Qt::LeftButton, Qt::NoModifier, w.Px(0.0f, 0.0f));
    // The handle is 0.03 above the top centre; swing the pointer a quarter
    // turn counter-clockwise about the centre.
    const float r = 0.23f;
    w.Drag(w.Px(0.0f, r), {w.Px(-r * std::sin(kPi / 8), r * std::cos(kPi / 8)),
                           w.Px(-r * std::sin(kPi / 4), r * std::cos(kPi / 4)), w.Px(-r, 0.0f)});
    EXPECT_NEAR(p->GetRotation(), kPi / 2, 0.03f);
    EXPECT_EQ(w.UndoRecords(), 1);
}

TEST(PageView, WheelRestacksAndWithShiftScalesAndWithCtrlTurns)
{
    REQUIRE_DISPLAY();
    TwoPhotos w;
    ASSERT_TRUE(w.ok);
    QTest::mouseClick(w.Surface(), Qt::LeftButton, Qt::NoModifier, w.Px(-0.5f, 0.2f));
    // With no key, one notch of 120 moves a from index 0 to 1 of the page's children.
    w.Wheel(w.Px(-0.5f, 0.2f), 120, Qt::NoModifier);
    EXPECT_EQ(w.Page().IndexOfChild(w.a), 1) << "one step forward";
    w.Wheel(w.Px(-0.5f, 0.2f), 120, Qt::ShiftModifier);
    // SHIFT with one notch scales by 1.05, so 0.2 becomes 0.21.
    EXPECT_NEAR(w.a->GetScaleX(), 0.2f * 1.05f, 1e-6f);
    w.Wheel(w.Px(-0.5f, 0.2f), -240, Qt::ControlModifier);
    // -240 is two notches; each turns 2 degrees, and a negative delta gives a negative angle.
    EXPECT_NEAR(w.a->GetRotation(), -4.0f * kPi / 180.0f, 1e-6f);
    // Each wheel turn is its own undo record.
    EXPECT_EQ(w.UndoRecords(), 3);
}

TEST(PageView, PanAndZoomModesAndTheSpaceKey)
{
    REQUIRE_DISPLAY();
    TwoPhotos w;
    ASSERT_TRUE(w.ok);
    const app::ViewState& v = w.engine.View();
    // Pan mode: the page follows the pointer (100 pixels = 0.5 view units).
    ASSERT_EQ(w.engine.Run(app::ID_TOOL_PAN), app::CommandEngine::Result::Ran);
    EXPECT_EQ(w.view->CursorId(), editor::kCursorPan);
    // A drag from (100, 100) to (200, 80) is 100 pixels right and 20 up, so the pan becomes 0.5
    // and 0.1 view units.
    w.Drag(QPoint(100, 100), {QPoint(150, 100), QPoint(200, 80)});
    EXPECT_NEAR(v.panX, 0.5f, 1e-6f);
    EXPECT_NEAR(v.panY, 0.1f, 1e-6f);
    EXPECT_NEAR(w.a->GetX(), -0.5f, 1e-6f) << "panning moves no object";
    // Zoom mode: a click zooms in, with ALT out.
    ASSERT_EQ(w.engine.Run(app::ID_TOOL_ZOOM), app::CommandEngine::Result::Ran);
    EXPECT_EQ(w.view->CursorId(), editor::kCursorZoomIn);
    QTest::mouseClick(w.Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    // A click in zoom mode takes the zoom from 0.9 to 0.99; with ALT it goes from 0.99 to 0.891.
    EXPECT_NEAR(v.zoomX, 0.99f, 1e-6f);
    QTest::mouseClick(w.Surface(), Qt::LeftButton, Qt::AltModifier, QPoint(200, 100));
    EXPECT_NEAR(v.zoomX, 0.891f, 1e-6f);
    // Select mode with SPACE held pans; CTRL with SPACE zooms.
    ASSERT_EQ(w.engine.Run(app::ID_TOOL_SELECT), app::CommandEngine::Result::Ran);
    // Panning to the centre resets the pan, so the 40-pixel drag below gives a pan of exactly 40 /
    // 200 = 0.2.
    w.engine.Run(app::ID_PAN_CENTER);
    QTest::keyPress(w.Surface(), Qt::Key_Space);
    EXPECT_TRUE(w.view->SpaceHeld());
    EXPECT_EQ(w.view->CursorId(), editor::kCursorPan);
    w.Drag(w.Px(-0.5f, 0.2f), {QPoint(w.Px(-0.5f, 0.2f).x() + 40, w.Px(-0.5f, 0.2f).y())});
    EXPECT_NEAR(v.panX, 0.2f, 1e-6f);
    EXPECT_TRUE(w.Page().SelectionList().empty()) << "with SPACE a click selects nothing";
    // CTRL with SPACE held multiplies the zoom by 1.1.
    QTest::mouseClick(w.Surface(), Qt::LeftButton, Qt::ControlModifier, QPoint(200, 100));
    EXPECT_NEAR(v.zoomX, 0.891f * 1.1f, 1e-6f);
    QTest::keyRelease(w.Surface(), Qt::Key_Space);
    EXPECT_FALSE(w.view->SpaceHeld());
    // The render context follows what the view state says.
    EXPECT_FLOAT_EQ(w.view->GLWidget()->RenderContext().ZoomX(), v.zoomX);
    EXPECT_FLOAT_EQ(w.view->GLWidget()->RenderContext().PanX(), v.panX);
}

TEST(PageView, EscapeClearsTheSelection)
{
    REQUIRE_DISPLAY();
    TwoPhotos w;
    ASSERT_TRUE(w.ok);
    QTest::mouseClick(w.Surface(), Qt::LeftButton, Qt::NoModifier, w.Px(-0.5f, 0.2f));
    ASSERT_EQ(w.Page().SelectionList().size(), 1u);
    QTest::keyClick(w.Surface(), Qt::Key_Escape);
    EXPECT_TRUE(w.Page().SelectionList().empty());
}

TEST(PageView, DoubleClickRunsTheColourCommandOrSaysItIsUnavailable)
{
    REQUIRE_DISPLAY();
    TwoPhotos w;
    ASSERT_TRUE(w.ok);
    QSignalSpy unavailable(w.view.get(), &editor::PageView::commandUnavailable);
    // The window system sends a click, then the double click.
    QTest::mouseClick(w.Surface(), Qt::LeftButton, Qt::NoModifier, w.Px(-0.5f, 0.2f));
    QTest::mouseDClick(w.Surface(), Qt::LeftButton, Qt::NoModifier, w.Px(-0.5f, 0.2f));
    ASSERT_EQ(unavailable.count(), 1);
    EXPECT_EQ(unavailable.at(0).at(0).toInt(), app::ID_COLOR);
    // Once the program has a colour dialog, the double click opens it.
    int opened = 0;
    // Once a handler is set, the double click runs it, and no further unavailable signal is sent.
    w.engine.SetHandler(app::ID_COLOR, [&opened] { ++opened; });
    QTest::mouseDClick(w.Surface(), Qt::LeftButton, Qt::NoModifier, w.Px(-0.5f, 0.2f));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(unavailable.count(), 1);
}

TEST(PageView, RightButtonAsksForTheContextMenu)
{
    REQUIRE_DISPLAY();
    TwoPhotos w;
    ASSERT_TRUE(w.ok);
    QSignalSpy menu(w.view.get(), &editor::PageView::contextMenuRequested);
    // A right click selects the object under the pointer and sends the pointer's global position
    // with the request.
    QTest::mouseClick(w.Surface(), Qt::RightButton, Qt::NoModifier, w.Px(0.4f, -0.1f));
    ASSERT_EQ(menu.count(), 1);
    EXPECT_EQ(menu.at(0).at(0).toPoint(), w.Surface()->mapToGlobal(w.Px(0.4f, -0.1f)));
    EXPECT_EQ(w.Page().SelectionList(), NodeList{w.b});
}

TEST(PageView, PointerMovesAreToldInPageUnits)
{
    REQUIRE_DISPLAY();
    ViewWorld w;
    ASSERT_TRUE(w.ok);
    QSignalSpy moved(w.view.get(), &editor::PageView::pointerMoved);
    // A move without buttons reports the pointer once, in page units; the 0.01 tolerance allows
    // for the whole-pixel position.
    w.MoveTo(w.Px(0.25f, -0.125f), Qt::NoButton);
    ASSERT_EQ(moved.count(), 1);
    const QPointF p = moved.at(0).at(0).toPointF();
    EXPECT_NEAR(p.x(), 0.25, 0.01);
    EXPECT_NEAR(p.y(), -0.125, 0.01);
}

TEST(PageView, DropsPlaceAtThePointerOrAtTheCentre)
{
    REQUIRE_DISPLAY();
    ViewWorld w;
    ASSERT_TRUE(w.ok);
    // Adding a.png first puts it in the image list, which AddPhotoAt needs.
    w.AddPhoto("a.png", 0.5f, 0.0f);
    // AddPhotoAt takes a global position and places the photo at the page point under it.
    ASSERT_TRUE(w.view->AddPhotoAt("a.png", w.Surface()->mapToGlobal(w.Px(-0.4f, 0.1f))));
    ASSERT_EQ(w.Page().ChildCount(), 2u);
    EXPECT_NEAR(w.Page().Child(1)->GetX(), -0.4f, 0.01f);
    EXPECT_NEAR(w.Page().Child(1)->GetY(), 0.1f, 0.01f);
    // A point outside the view (a double click in a bar) places at the centre.
    ASSERT_TRUE(w.view->AddPhotoAt("a.png", QPoint(-5000, -5000)));
    EXPECT_FLOAT_EQ(w.Page().Child(2)->GetX(), 0.0f);
    // A name that is not in the image list adds nothing and returns false.
    EXPECT_FALSE(w.view->AddPhotoAt("missing.png", QPoint(-5000, -5000)));
    EXPECT_EQ(w.Page().ChildCount(), 3u);
}

TEST(PageView, DrawsOnlyWhenSomethingChanged)
{
    REQUIRE_DISPLAY();
    TwoPhotos w;
    ASSERT_TRUE(w.ok);
    w.Settle();
    const int frames = w.view->GLWidget()->FramesDrawn();
    ASSERT_GT(frames, 0);
    // Idle: no frame at all.
    QTest::qWait(300);
    EXPECT_EQ(w.view->GLWidget()->FramesDrawn(), frames);
    // A pointer moving over the page changes nothing on it: no frame.
    w.MoveTo(w.Px(0.0f, 0.0f), Qt::NoButton);
    w.MoveTo(w.Px(0.1f, 0.0f), Qt::NoButton);
    w.Settle();
    EXPECT_EQ(w.view->GLWidget()->FramesDrawn(), frames);
    // An edit through the document redraws.
    w.engine.Run(app::ID_SELECT_ALL);
    w.Settle();
    EXPECT_GT(w.view->GLWidget()->FramesDrawn(), frames);
}

TEST(PageView, ShowsWhatPrintsWithTranslucentObjects)
{
    REQUIRE_DISPLAY();
    ViewWorld w(400, 200);
    ASSERT_TRUE(w.ok);
    // A dark background, a red photograph, and over it a half-transparent
    // white one and a blue one at 30 %.
    auto bg = std::make_unique<CSfondoTreeNode>(&w.Page());
    bg->red = 0.1f;
    bg->green = 0.1f;
    bg->blue = 0.1f;
    w.Page().SetBackground(std::move(bg));
    w.AddPhoto("red.png", -0.3f, 0.0f, 0xFFFF0000, 0.6f);
    // The red photograph spans x -0.75 to 0.15, so the half-transparent white one at the centre
    // lies over it. The blue one spans x -0.725 to -0.275 and misses the centre.
    w.AddPhoto("white.png", 0.0f, 0.0f, 0xFFFFFFFF, 0.5f)->SetAlpha(0.5f, false);
    w.AddPhoto("blue.png", -0.5f, 0.1f, 0xFF0000FF, 0.3f)->SetAlpha(0.3f, false);
    w.view->GLWidget()->update();
    w.Settle();
    const QImage screen = w.view->GLWidget()->grabFramebuffer().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(screen.width(), 400);

    // The offscreen device brings its own context.
    w.view->GLWidget()->doneCurrent();
    render::CD3DObj rc;
    std::string error;
    ASSERT_TRUE(rc.CreateOffscreen(400, 200, &error)) << error;
    // The offscreen render uses the view's starting zoom of 0.9, so both images place the page
    // alike.
    rc.SetZoom(0.9f, 0.9f);
    render::SPageFrame frame;
    ASSERT_TRUE(render::RenderPageFrame(rc, *w.album, 0, frame));
    imaging::CImage printed;
    ASSERT_TRUE(rc.ReadBack(printed));
    // Both the album's graphics and the offscreen device are released before the comparison.
    w.album->ReleaseGraphics();
    rc.ReleaseDevice();

    int worst = 0, differing = 0;
    for (int y = 0; y < 200; ++y) {
        // The read-back image is stored bottom row first, with each pixel's bytes in blue, green,
        // red, alpha order.
        const uint8_t* row = printed.Row(199 - y);
        for (int x = 0; x < 400; ++x) {
            const QRgb s = screen.pixel(x, y);
            const int d = std::max({std::abs(qRed(s) - row[x * 4 + 2]), std::abs(qGreen(s) - row[x * 4 + 1]),
                                    std::abs(qBlue(s) - row[x * 4 + 0])});
            worst = std::max(worst, d);
            differing += d > 2 ? 1 : 0;
        }
    }
    // Edges may round differently; the translucent areas may not.
    EXPECT_LE(differing, 400 * 200 / 200) << "worst difference " << worst;
    // The centre pixel is the half-transparent white over red, so it checks the translucent mix
    // itself.
    const QPoint mid = w.Px(0.0f, 0.0f);
    const QRgb s = screen.pixel(mid);
    const uint8_t* p = printed.Row(199 - mid.y()) + mid.x() * 4;
    EXPECT_NEAR(qRed(s), p[2], 2);
    EXPECT_NEAR(qGreen(s), p[1], 2);
}
