// The colour and crop dialogs opened from the page view's commands, driven
// by real mouse and key events, with the page drawn on screen.
#include "ViewWorld.h"

#include "app/core/CommandTable.h"
#include "app/gui/CropDlg.h"
#include "app/gui/DlgImgColor.h"
#include "app/gui/ObjectDialogs.h"
#include "imaging/ImageFile.h"
#include "model/ClipPicture.h"
#include "model/ProjectFile.h"

#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace viewtest;

namespace {

// Runs f on the modal dialog once it is up; a dialog f leaves open is
// cancelled so that a failed check never hangs the run.
void OnModal(std::function<void(QDialog*)> f)
{
    // The zero-delay timer fires only once an event loop runs, and the dialog's own exec loop
    // inside engine.Run is that loop, so OnModal must be called before Run. f gets null when the
    // active modal widget is missing or is not a QDialog. The QPointer becomes null if f deletes
    // the dialog, so the check after f cannot touch a freed dialog.
    QTimer::singleShot(0, [f] {
        QPointer<QDialog> dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        f(dlg);
        if (dlg && dlg->isVisible())
            dlg->reject();
    });
}

QRgb Centre(ViewWorld& w, float x, float y)
{
    // The framebuffer can hold more pixels than the widget has, so the widget pixel is scaled by
    // their width ratio. For example, with a 400-wide widget and an 800-wide shot, widget pixel
    // (200, 100) reads shot pixel (400, 200).
    const QImage shot = w.view->GLWidget()->grabFramebuffer().convertToFormat(QImage::Format_ARGB32);
    const QPoint p = w.Px(x, y) * shot.width() / w.Surface()->width();
    return shot.pixel(p);
}

// A move with the button held, as the window system sends it.
void MoveHeld(QWidget* target, QPoint p, Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    // The event's own button is NoButton because a move changes no button; LeftButton is passed as
    // the held set, so the target treats it as a drag.
    QMouseEvent e(QEvent::MouseMove, QPointF(p), target->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &e);
}

// Presses at the first point, moves through the rest and releases at the last. The path must not
// be empty; with one point, press and release fall on the same spot.
void Drag(QWidget* target, std::vector<QPoint> path, Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    QTest::mousePress(target, Qt::LeftButton, keys, path.front());
    for (size_t i = 1; i < path.size(); ++i)
        MoveHeld(target, path[i], keys);
    QTest::mouseRelease(target, Qt::LeftButton, keys, path.back());
}

// Drags a slider's handle to the given fraction of its groove.
void DragSlider(QSlider* slider, double fraction, ViewWorld& w, const std::function<void()>& eachStep = {})
{
    // The option mirrors the slider's orientation, range and value, so the style reports the
    // handle and groove where they are drawn for this value.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->value();
    option.sliderValue = slider->value();
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    const QRect groove = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
    // The press starts on the handle's centre so that the handle itself is grabbed. The target is
    // a fraction of the groove from its left edge: with the groove at left 10 and width 200,
    // fraction 1.0 gives x 210 and 0.5 gives x 110.
    const QPoint from = handle.center();
    const QPoint to(groove.left() + int(fraction * groove.width()), from.y());
    QTest::mousePress(slider, Qt::LeftButton, {}, from);
    // Eight equal steps, step i at from + (to - from) * i / 8, each followed by Settle. Paints
    // happen between steps, so eachStep can sample the screen in the middle of the drag.
    for (int i = 1; i <= 8; ++i) {
        MoveHeld(slider, from + (to - from) * i / 8);
        w.Settle();
        if (eachStep)
            eachStep();
    }
    // The release lands exactly on the target, even where integer steps fell short of it.
    QTest::mouseRelease(slider, Qt::LeftButton, {}, to);
}

// Installs the object dialogs, parented on the view, so that running the colour and crop commands
// opens them as modal dialogs.
struct DialogWorld : ViewWorld {
    explicit DialogWorld(int width = 400, int height = 200)
        : ViewWorld(width, height)
    {
        InstallObjectDialogs(engine, events, view.get());
    }
};

} // namespace

// The screen pixel and the tree's text are recorded before the dialog opens. Cancelling must
// restore both exactly and leave no undo record.
TEST(ColorDialog, DraggingShowsOnThePageAndCancelPutsEverythingBack)
{
    REQUIRE_DISPLAY();
    DialogWorld w;
    ASSERT_TRUE(w.ok);
    CImgTreeNode* photo = w.AddPhoto("a.png", 0.0f, 0.0f, 0xFF808080, 0.5f);
    photo->SetSelected(true);
    w.events.Notify(app::Selection);
    w.Settle();
    const QRgb before = Centre(w, 0.0f, 0.0f);
    const std::string file = model::TreeToText(*w.album);
    // A selected photograph is what makes the colour command available here.
    ASSERT_TRUE(w.engine.Enabled(app::ID_COLOR));

    bool ran = false;
    OnModal([&](QDialog* dlg) {
        auto* color = qobject_cast<CDlgImgColor*>(dlg);
        ASSERT_NE(color, nullptr);
        // A neutral photograph: every slider in the middle, transparency at the end.
        for (int row = 0; row < app::kColorRows; ++row)
            EXPECT_EQ(color->Slider(row)->value(), row == app::kRowTransparency ? 100 : 50);
        // Counts the drag steps whose screen centre differs from the starting pixel. More than two
        // shows that the page previews while the slider moves, not only on release.
        int changedFrames = 0;
        DragSlider(color->Slider(app::kRowRed), 1.0, w, [&] {
            if (Centre(w, 0.0f, 0.0f) != before)
                ++changedFrames;
        });
        EXPECT_GT(changedFrames, 2);
        EXPECT_GT(color->Spin(app::kRowRed)->value(), 90);
        EXPECT_GT(qRed(Centre(w, 0.0f, 0.0f)), qRed(before) + 25);
        // Typing in a spin box moves its slider and shows at once.
        const QRgb reddish = Centre(w, 0.0f, 0.0f);
        // selectAll makes the typed "100" replace the spin box's text instead of being added to
        // it.
        QSpinBox* bright = color->Spin(app::kRowBrightness);
        bright->selectAll();
        QTest::keyClicks(bright, "100");
        EXPECT_EQ(color->Slider(app::kRowBrightness)->value(), 100);
        w.Settle();
        EXPECT_GT(qGreen(Centre(w, 0.0f, 0.0f)), qGreen(reddish) + 20);
        // control2 is the button whose click is followed, below, by everything going back to its
        // earlier state.
        QTest::mouseClick(dlg->findChild<QPushButton*>("control2"), Qt::LeftButton);
        ran = true;
    });
    // Run returns only when the modal dialog closes. If an ASSERT fails inside the lambda, the
    // lambda returns early, ran stays false and OnModal rejects the dialog.
    w.engine.Run(app::ID_COLOR);
    ASSERT_TRUE(ran);
    w.Settle();
    EXPECT_EQ(photo->ShownColor(), imaging::CImgColor());
    EXPECT_EQ(Centre(w, 0.0f, 0.0f), before);
    EXPECT_EQ(model::TreeToText(*w.album), file);
    // UndoRecords undoes every record it counts, so it comes after all other checks on the tree.
    EXPECT_EQ(w.UndoRecords(), 0);
}

TEST(ColorDialog, ConfirmIsOneUndoStepAndTheBackgroundCommandUsesTheDialog)
{
    REQUIRE_DISPLAY();
    DialogWorld w;
    ASSERT_TRUE(w.ok);
    CImgTreeNode* photo = w.AddPhoto("a.png", 0.0f, 0.0f, 0xFF808080, 0.5f);
    photo->SetSelected(true);
    w.events.Notify(app::Selection);
    OnModal([&](QDialog* dlg) {
        auto* color = qobject_cast<CDlgImgColor*>(dlg);
        ASSERT_NE(color, nullptr);
        // Dragging blue to the groove's left end and confirming with control1 leaves a stored blue
        // below 0.1. The shown colour then equals the stored colour.
        DragSlider(color->Slider(app::kRowBlue), 0.0, w);
        QTest::mouseClick(dlg->findChild<QPushButton*>("control1"), Qt::LeftButton);
    });
    w.engine.Run(app::ID_COLOR);
    EXPECT_LT(photo->GetColor()->blue, 0.1f);
    EXPECT_EQ(photo->ShownColor(), *photo->GetColor());

    // A background picture: the same dialog edits it, not the selection.
    CPaginaTreeNode& page = w.Page();
    // The background gets a picture of its own from the same file; the photograph stays selected
    // while the background command runs.
    page.SetBackground(std::make_unique<CSfondoTreeNode>(&page));
    page.Background()->SetImage(std::make_unique<CImgTreeNode>("immagine", page.Background(), kKindPhoto, "a.png"));
    bool ran = false;
    OnModal([&](QDialog* dlg) {
        auto* color = qobject_cast<CDlgImgColor*>(dlg);
        ASSERT_NE(color, nullptr);
        // Blue reads 50 in this second dialog, so it shows the background picture's neutral colour
        // and not the photograph's edited one.
        EXPECT_EQ(color->Slider(app::kRowBlue)->value(), 50);
        DragSlider(color->Slider(app::kRowBrightness), 0.9, w);
        QTest::mouseClick(dlg->findChild<QPushButton*>("control1"), Qt::LeftButton);
        ran = true;
    });
    w.engine.Run(app::ID_BACKGROUND_COLOR);
    ASSERT_TRUE(ran);
    // The brightness drag to 0.9 of the groove changes only the background picture; the photograph
    // keeps brightness 1.0. The view also leaves background mode afterwards.
    EXPECT_GT(page.Background()->Image()->GetColor()->brightness, 1.5f);
    EXPECT_EQ(photo->GetColor()->brightness, 1.0f);
    EXPECT_FALSE(page.BackgroundMode());
    // One undo record for each confirmed dialog: two in all.
    EXPECT_EQ(w.UndoRecords(), 2);
}

namespace {

// A project photograph of 300 x 200 pixels: red left half, blue right half.
CImgTreeNode* AddCutSource(ViewWorld& w)
{
    imaging::CImage picture;
    // Each row sets byte 1 to its row number, so rows differ from one another. The split at column
    // 150 gives the picture two halves.
    picture.Create(300, 200, false);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            uint8_t* p = picture.Row(y) + 3 * x;
            p[0] = x < 150 ? 0 : 255;
            p[2] = x < 150 ? 255 : 0;
            p[1] = uint8_t(y);
        }
    // rif/ starts out empty; the cut's picture is expected to be written there.
    fs::create_directories(w.dir / "proj" / "rif");
    // Quality 95 keeps the JPEG's halves close to their set values.
    EXPECT_TRUE(imaging::SaveImage(picture, (w.dir / "proj" / "img" / "src.jpg").string(), imaging::kImageJpeg, 95));
    auto e = std::make_unique<velz_imagelist::CMImg>();
    e->thumb = e->name = "src.jpg";
    w.album->ImageList().Append(std::move(e));
    auto node = std::make_unique<CImgTreeNode>("immagine", &w.Page(), kKindPhoto, "src.jpg");
    CImgTreeNode* raw = node.get();
    // A natural size of 1.5 x 1.0 has the picture's 300:200 aspect, so 200 picture pixels span one
    // natural unit.
    raw->SetNaturalSize(1.5f, 1.0f);
    raw->SetScale(0.6f, 0.6f);
    w.Page().AddChild(std::move(node));
    // The photo-list entry gets the reference that this node on the page stands for.
    w.album->ImageList().AddReference("src.jpg");
    raw->SetSelected(true);
    w.events.Notify(app::PageContent | app::Selection);
    return raw;
}

} // namespace

TEST(CropDialog, DrawnShapesCombineAndConfirmPlacesTheCutOverItsSource)
{
    REQUIRE_DISPLAY();
    DialogWorld w(500, 300);
    ASSERT_TRUE(w.ok);
    CImgTreeNode* source = AddCutSource(w);
    ASSERT_TRUE(w.engine.Enabled(app::ID_CREATE_CLIP));
    crop::CRegion expected;
    bool ran = false;
    OnModal([&](QDialog* dlg) {
        auto* cropDlg = qobject_cast<CCropDlg*>(dlg);
        ASSERT_NE(cropDlg, nullptr);
        editor::CImageEditPane* pane = cropDlg->Pane();
        ASSERT_TRUE(pane->HasPicture());
        QWidget* surface = pane->viewport();
        // at maps a picture point to a pane pixel and pic maps it back to whole picture pixels.
        // The expected region goes through the same round trip, so it rounds as the pane does.
        auto at = [&](int x, int y) { return pane->ToPane(QPointF(x, y)).toPoint(); };
        auto pic = [&](QPoint p) { return pane->ToPicture(p); };
        // With no region drawn, confirming is not possible.
        EXPECT_FALSE(cropDlg->Control(CCropDlg::IDC_CONFIRM)->isEnabled());

        // A rectangle with the rectangle tool.
        Drag(surface, {at(20, 20), at(80, 60), at(120, 100)});
        // The drawn rectangle, as a closed five-point polygon in picture pixels, from (20, 20) to
        // (120, 100). kReplace makes it the whole region.
        crop::Combine(expected,
                      {pic(at(20, 20)),
                       {pic(at(120, 100)).x, pic(at(20, 20)).y},
                       pic(at(120, 100)),
                       {pic(at(20, 20)).x, pic(at(120, 100)).y},
                       pic(at(20, 20))},
                      crop::kReplace);
        EXPECT_NEAR(crop::RegionArea(pane->Region()), crop::RegionArea(expected), 1.0);
        EXPECT_TRUE(cropDlg->Control(CCropDlg::IDC_CONFIRM)->isEnabled());

        // A free-hand triangle added with SHIFT.
        QTest::mouseClick(cropDlg->Control(CCropDlg::IDC_TOOL_FREEHAND), Qt::LeftButton);
        EXPECT_EQ(pane->ToolId(), editor::kCropFreeHand);
        // The stroke runs 21 points diagonally from (100, 80) to (200, 140), then 20 points back
        // along y = 140 to (100, 140). This triangle overlaps the rectangle's bottom-right corner,
        // so with SHIFT the union stays one piece.
        std::vector<QPoint> stroke;
        for (int i = 0; i <= 20; ++i)
            stroke.push_back(at(100 + i * 5, 80 + i * 3)); // to (200, 140)
        for (int i = 1; i <= 20; ++i)
            stroke.push_back(at(200 - i * 5, 140)); // back to (100, 140)
        Drag(surface, stroke, Qt::ShiftModifier);
        crop::CPoly free;
        // Consecutive points that round to the same picture pixel are kept once, and the polygon
        // is closed on its first point.
        for (QPoint p : stroke)
            if (free.empty() || !(free.back() == pic(p)))
                free.push_back(pic(p));
        free.push_back(free.front());
        crop::Combine(expected, free, crop::kUnion);
        EXPECT_EQ(pane->Region().size(), 1u);
        EXPECT_NEAR(crop::RegionArea(pane->Region()), crop::RegionArea(expected), 1.0);

        // A notch cut away with ALT from the rectangle tool.
        QTest::mouseClick(cropDlg->Control(CCropDlg::IDC_TOOL_RECT), Qt::LeftButton);
        // ALT with the rectangle tool subtracts the square from (10, 10) to (50, 50), which bites
        // the rectangle's top-left corner from (20, 20) to (50, 50).
        Drag(surface, {at(10, 10), at(50, 50)}, Qt::AltModifier);
        const crop::SPointI a = pic(at(10, 10)), b = pic(at(50, 50));
        crop::Combine(expected, {a, {b.x, a.y}, b, {a.x, b.y}, a}, crop::kSubtract);
        EXPECT_NEAR(crop::RegionArea(pane->Region()), crop::RegionArea(expected), 1.0);

        // Zoom keeps the picture under the same shapes.
        QTest::mouseClick(cropDlg->Control(CCropDlg::IDC_ZOOM_IN), Qt::LeftButton);
        QTest::mouseClick(cropDlg->Control(CCropDlg::IDC_ZOOM_IN), Qt::LeftButton);
        EXPECT_EQ(cropDlg->ZoomSteps(), 2);
        // Two zoom steps give 1.21, which is 1.1 squared: each step multiplies the zoom by 1.1.
        EXPECT_NEAR(pane->Zoom(), 1.21, 1e-9);

        auto* feather = qobject_cast<QSpinBox*>(cropDlg->Control(CCropDlg::IDC_FEATHER));
        feather->selectAll();
        QTest::keyClicks(feather, "30");
        QTest::mouseClick(cropDlg->Control(CCropDlg::IDC_CONFIRM), Qt::LeftButton);
        ran = true;
    });
    w.engine.Run(app::ID_CREATE_CLIP);
    ASSERT_TRUE(ran);

    // The new photograph: on the page over its source, selected, and in the
    // project's photo list with its picture in rif/.
    ASSERT_EQ(w.Page().Children().size(), 2u);
    auto* clip = dynamic_cast<CImgTreeNode*>(w.Page().Children().back().get());
    ASSERT_NE(clip, nullptr);
    EXPECT_NE(clip, source);
    EXPECT_EQ(w.Page().SelectionList(), NodeList{clip});
    const velz_imagelist::CMImg* entry = w.album->ImageList().Find(clip->PictureName());
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(velz_imagelist::IsCutEntry(*entry));
    EXPECT_EQ(entry->useCount, 1);
    std::string error;
    // Reloading the photo list from the project folder shows the new entry was written to disk,
    // not only kept in memory.
    auto onDisk = velz_imagelist::CMImageList::LoadImageList((w.dir / "proj").string(), &error);
    ASSERT_NE(onDisk, nullptr) << error;
    EXPECT_NE(onDisk->Find(clip->PictureName()), nullptr);
    imaging::CImage cut;
    ASSERT_TRUE(imaging::LoadImage(cut, (w.dir / "proj" / "rif" / entry->reference).string(), {.channels = 1}));
    // The loaded cut holds four channels.
    ASSERT_EQ(cut.Channels(), 4);
    // The cut file is exactly as large as the bounds of the region clipped to the 300 x 200
    // picture.
    const crop::SBounds bounds = crop::ClipBounds(expected, 0.0f, 300, 200);
    EXPECT_EQ(cut.Width(), bounds.Width());
    EXPECT_EQ(cut.Height(), bounds.Height());
    // Centre of the cut lies where the source shows the same pixels.
    const float sx = source->GetScaleX();
    // A picture pixel maps to the page at 200 pixels per natural unit, measured from the picture
    // centre (150, 100), with y turned upward, then times the source scale. For bounds from x 20
    // to 120, the centre 70 gives 0.6 * (70 - 150) / 200 = -0.24.
    EXPECT_NEAR(clip->GetX(), sx * ((bounds.left + bounds.right) / 2.0f - 150.0f) / 200.0f, 1e-4);
    EXPECT_NEAR(clip->GetY(), source->GetScaleY() * (100.0f - (bounds.top + bounds.bottom) / 2.0f) / 200.0f, 1e-4);
    // Creating the cut, from new entry to placement, is one undo record.
    EXPECT_EQ(w.UndoRecords(), 1);
}

TEST(CropDialog, PolygonClosesOnDoubleClickAndCancelAddsNothing)
{
    REQUIRE_DISPLAY();
    DialogWorld w(500, 300);
    ASSERT_TRUE(w.ok);
    AddCutSource(w);
    bool ran = false;
    OnModal([&](QDialog* dlg) {
        auto* cropDlg = qobject_cast<CCropDlg*>(dlg);
        ASSERT_NE(cropDlg, nullptr);
        editor::CImageEditPane* pane = cropDlg->Pane();
        QWidget* surface = pane->viewport();
        auto at = [&](int x, int y) { return pane->ToPane(QPointF(x, y)).toPoint(); };
        QTest::mouseClick(cropDlg->Control(CCropDlg::IDC_TOOL_POLYGON), Qt::LeftButton);
        // Two clicks and a hover leave the polygon open; no region exists until it is closed.
        QTest::mouseClick(surface, Qt::LeftButton, {}, at(50, 50));
        QTest::mouseClick(surface, Qt::LeftButton, {}, at(250, 50));
        QTest::mouseMove(surface, at(250, 150));
        EXPECT_TRUE(pane->Region().empty());
        QTest::mouseClick(surface, Qt::LeftButton, {}, at(250, 150));
        // A click then a double click on the third corner closes the polygon (50, 50), (250, 50),
        // (250, 150).
        QTest::mouseDClick(surface, Qt::LeftButton, {}, at(250, 150));
        ASSERT_EQ(pane->Region().size(), 1u);
        // A right triangle of 200 x 100 (to within the pane's rounding).
        EXPECT_NEAR(crop::RegionArea(pane->Region()), 10000.0, 300.0);
        QTest::mouseClick(cropDlg->Control(CCropDlg::IDC_CANCEL), Qt::LeftButton);
        ran = true;
    });
    w.engine.Run(app::ID_CREATE_CLIP);
    ASSERT_TRUE(ran);
    EXPECT_EQ(w.Page().Children().size(), 1u);
    EXPECT_EQ(w.album->ImageList().Size(), 1u);
    // Cancelling writes no file to rif/; the folder may exist but stays empty.
    EXPECT_FALSE(fs::exists(w.dir / "proj" / "rif") && !fs::is_empty(w.dir / "proj" / "rif"));
    EXPECT_EQ(w.UndoRecords(), 0);
}
