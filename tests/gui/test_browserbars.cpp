// The browser bars on a main window with a small library made in the test:
// which files the lists show, the style choice, fills on a worker that a new
// fill stops, reduced decoding of thumbnails, the photo bar's in-use mark and
// "Elimina", drops onto the page view of each kind of item, reordering the
// photo and page lists, page pictures that follow edits, and picture files
// dropped from the file manager, and the crop dialog a SHIFT double click on
// a photograph opens.
#include "app/core/CommandTable.h"
#include "app/core/ProjectFlows.h"
#include "app/core/Settings.h"
#include "app/gui/BrowserBars.h"
#include "app/gui/CropDlg.h"
#include "app/gui/ImgListView.h"
#include "app/gui/MainFrame.h"
#include "app/gui/VelanzaApp.h"
#include "editor/ImageEditPane.h"
#include "editor/PageGLWidget.h"
#include "editor/PageView.h"
#include "imaging/ImageFile.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/Templates.h"
#include "model/UserPrompt.h"
#include "model/VelanzaDoc.h"
#include "tests/common/TempFolder.h"
#include "tests/gui/GuiTest.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QDockWidget>
#include <QDrag>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using guitest::OnModal;

using model::PromptAnswer;

// A picture file: a coloured rectangle, with a transparent border when alpha.
void WritePicture(const fs::path& path, int w, int h, QColor color, bool alpha = false)
{
    fs::create_directories(path.parent_path());
    QImage image(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? Qt::transparent : color);
    if (alpha) {
        QPainter p(&image);
        p.fillRect(QRect(w / 4, h / 4, w / 2, h / 2), color);
    }
    QVERIFY(image.save(QString::fromStdString(path.string())));
}

// The page the drop of a browser item goes to: the mime data the list makes
// for its item, dropped at a pixel of the widget.
void DropMime(QWidget* target, QMimeData* data, QPoint pixel)
{
    QDragEnterEvent enter(pixel, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(pixel, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(pixel, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
}

// What a list's item would carry in a drag.
struct MimeOf {
    static QMimeData* Item(CImgListView* list, int row) { return list->ItemMimeData(row); }
};

// A list whose file test holds the worker at a file (the first unless told
// otherwise) until told to go.
class HeldList : public CImgListView {
public:
    mutable QSemaphore started;
    mutable QSemaphore go;
    mutable std::atomic<bool> hold{true};
    mutable std::atomic<int> holdAt{1};
    mutable std::atomic<QThread*> workerThread{nullptr};
    bool AcceptFile(const std::string&) const override
    {
        workerThread = QThread::currentThread();
        if (--holdAt == 0 && hold.exchange(false)) {
            started.release();
            go.acquire();
        }
        return true;
    }
};

treeNode::CImgTreeNode* Img(treeNode::CTreeNode* node) { return dynamic_cast<treeNode::CImgTreeNode*>(node); }

bool WaitFilled(CImgListView* list)
{
    return QTest::qWaitFor([list] { return !list->IsLoading(); }, 20000);
}

// The pointer Qt shows during a drag: the drop pointer, the list's arrow,
// the "no" pointer, or something else.
QString PointerNow()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    if (!cursor)
        return QStringLiteral("none");
    const qint64 key = cursor->pixmap().cacheKey();
    if (!cursor->pixmap().isNull() && key == DropPointer().cacheKey())
        return QStringLiteral("drop");
    if (!cursor->pixmap().isNull() && key == ListPointer().cacheKey())
        return QStringLiteral("arrow");
    if (cursor->shape() == Qt::ForbiddenCursor)
        return QStringLiteral("no");
    return QStringLiteral("shape %1").arg(int(cursor->shape()));
}

// The window Qt moves the drag picture in, while a drag runs.
QWindow* DragPictureWindow()
{
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->isVisible() && QByteArray(w->metaObject()->className()) == "QShapedPixmapWindow")
            return w;
    return nullptr;
}

// Presses item `row` of the list with the mouse and carries it past the drag
// distance. When a drag starts, `inside` runs within the drag's own loop with
// it and must end it (a release or ESC). True when a drag ran.
bool RealDrag(CImgListView* list, int row, const std::function<void(QDrag*)>& inside)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QDrag*> old = list->findChildren<QDrag*>();
    bool ran = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QDrag* drag : list->findChildren<QDrag*>()) {
            if (ran || old.contains(drag))
                continue;
            ran = true;
            poll.stop();
            inside(drag);
            return;
        }
    });
    poll.start();
    list->scrollToTop();
    QWidget* port = list->viewport();
    const QPoint start = list->visualItemRect(list->item(row)).center();
    QTest::mousePress(port, Qt::LeftButton, {}, start);
    const int far = QApplication::startDragDistance() * 2;
    QTest::mouseMove(port, start + QPoint(far, far / 2));
    QTest::mouseMove(port, start + QPoint(far * 2, far));
    if (!ran)
        QTest::mouseRelease(port, Qt::LeftButton, {}, start + QPoint(far * 2, far));
    return ran;
}

} // namespace

class BrowserBarsTest : public QObject {
    Q_OBJECT
public:
    BrowserBarsTest(model::CPolicyPrompt& prompt, const fs::path& dir)
        : m_prompt(prompt)
        , m_dir(dir)
    {}

private:
    model::CPolicyPrompt& m_prompt;
    fs::path m_dir;
    CMainFrame* frame() { return CVelanzaApp::Get()->m_pMainFrame; }
    CBrowserBars* bars() { return frame()->Bars(); }
    treeNode::CVelanzaTreeNode* album() { return frame()->Flows().Album(); }
    editor::PageView* view() { return frame()->PageControl(); }
    fs::path library() const { return m_dir / "lib"; }

    void newProject(const std::string& name)
    {
        frame()->Flows().GetHooks().newProjectDialog = [this, name] {
            app::NewProjectRequest r;
            r.name = name;
            r.folder = (m_dir / "projects").string();
            r.widthMm = 300;
            r.heightMm = 200;
            return std::optional<app::NewProjectRequest>(r);
        };
        fs::create_directories(m_dir / "projects");
        QVERIFY(frame()->RunCommand(app::ID_PROJECT_NEW));
        QVERIFY(album());
    }

    // n photographs imported into the open project; their thumbs.
    std::vector<std::string> importPhotos(int n)
    {
        std::vector<std::string> paths;
        for (int i = 0; i < n; ++i) {
            const fs::path p = m_dir / "photos" / ("p" + std::to_string(i) + ".jpg");
            WritePicture(p, 600, 400, QColor::fromHsv(i * 50 % 360, 200, 200));
            paths.push_back(p.string());
        }
        std::vector<std::string> thumbs = frame()->Flows().ImportImages(paths);
        [&] { QVERIFY(WaitFilled(bars()->Photos())); }();
        return thumbs;
    }

    QPoint pagePixel(double fx, double fy)
    {
        QWidget* gl = view()->GLWidget();
        return QPoint(int(gl->width() * fx), int(gl->height() * fy));
    }

private slots:
    void initTestCase()
    {
        // The library: frames with a window map, a sub-folder and a style
        // folder; an effect; a transparent clip-art picture.
        const fs::path frames = library() / "frame" / "lowres";
        WritePicture(frames / "a.png", 120, 80, Qt::red, true);
        testutil::WriteFile(frames / "a.msk", "not a picture");
        // The window map the renderer reads for b.jpg (N.msk.E): a picture,
        // but not a frame of its own.
        WritePicture(frames / "b.msk.jpg", 120, 80, Qt::darkGray, false);
        WritePicture(frames / "b.jpg", 80, 120, Qt::blue);
        WritePicture(frames / "sub" / "x.png", 50, 50, Qt::green);
        testutil::WriteFile(frames / "notes.txt", "not a picture");
        WritePicture(frames / "fiori" / "c.png", 60, 60, Qt::magenta, true);
        WritePicture(library() / "effect" / "lowres" / "e.png", 64, 64, Qt::gray, true);
        WritePicture(library() / "effect" / "lowres" / "fiori" / "e2.png", 64, 64, Qt::gray, true);
        WritePicture(library() / "image" / "lowres" / "i.png", 64, 64, Qt::yellow, true);
        fs::create_directories(library() / "PageTemplate");
        app::Settings s;
        s.SetString(app::SettingKey::FramePath, QString::fromStdString((library() / "frame").string()));
        s.SetString(app::SettingKey::EffectPath, QString::fromStdString((library() / "effect").string()));
        s.SetString(app::SettingKey::ImagePath, QString::fromStdString((library() / "image").string()));
        s.SetString(app::SettingKey::PageTemplatePath,
                    QString::fromStdString((library() / "PageTemplate").string() + "/"));
        {
            QSettings ini(s.StoreLocation(), QSettings::IniFormat);
            ini.setValue("style/fiori", "Fiori");
        }
        QVERIFY(CVelanzaApp::Get()->InitInstance(false));
        frame()->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame()));
    }

    void init()
    {
        m_prompt.QueueAnswer(PromptAnswer::No);
        QVERIFY(frame()->QueryCloseProject());
        m_prompt = model::CPolicyPrompt(PromptAnswer::Cancel);
    }

    void fittingKeepsTheAspect()
    {
        struct Case {
            int cw, ch, pw, ph;
            QRect expected;
        };
        const Case cases[] = {
                {96, 96, 300, 100, {0, 32, 96, 32}},
                {96, 96, 100, 300, {32, 0, 32, 96}},
                {256, 128, 100, 100, {64, 0, 128, 128}},
                {96, 96, 50, 50, {0, 0, 96, 96}},
        };
        for (const Case& c : cases)
            QCOMPARE(FitThumbnail(c.cw, c.ch, c.pw, c.ph), c.expected);
    }

    void libraryListsShowOnlyTheirPictures()
    {
        for (CImgListView* list :
             {static_cast<CImgListView*>(bars()->Frames()), static_cast<CImgListView*>(bars()->Effects()),
              static_cast<CImgListView*>(bars()->Images())})
            QVERIFY(WaitFilled(list));
        // No window map, no sub-folder, no file that is not a picture.
        QCOMPARE(bars()->Frames()->Names(), (std::vector<std::string>{"a.png", "b.jpg"}));
        QCOMPARE(bars()->Effects()->Names(), (std::vector<std::string>{"e.png"}));
        QCOMPARE(bars()->Images()->Names(), (std::vector<std::string>{"i.png"}));
        QCOMPARE(bars()->Frames()->iconSize(), QSize(96, 96));
        QCOMPARE(bars()->Pages()->iconSize(), QSize(256, 128));
    }

    void styleComboSwitchesSubFolders()
    {
        QComboBox* combo = frame()->StyleCombo();
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(2), QString("Fiori"));
        combo->setCurrentIndex(2);
        emit combo->activated(2);
        QVERIFY(WaitFilled(bars()->Frames()));
        QVERIFY(WaitFilled(bars()->Effects()));
        QCOMPARE(bars()->Frames()->Names(), (std::vector<std::string>{"fiori\\c.png"}));
        QCOMPARE(bars()->Effects()->Names(), (std::vector<std::string>{"fiori\\e2.png"}));
        QVERIFY(WaitFilled(bars()->Images()));
        QVERIFY(bars()->Images()->Names().empty());

        // "Personalizzate" without a custom root: the project's own folders.
        newProject("Stili");
        const fs::path project = frame()->GetProjectFolder();
        WritePicture(project / "frame" / "lowres" / "mine.png", 40, 40, Qt::cyan, true);
        emit combo->activated(1);
        QVERIFY(WaitFilled(bars()->Frames()));
        QCOMPARE(bars()->Frames()->Names(), (std::vector<std::string>{"mine.png"}));
        QVERIFY(bars()->Frames()->IsCustom());
        // A custom frame dropped on the page is looked up as a custom one.
        DropMime(view()->GLWidget(), MimeOf::Item(bars()->Frames(), 0), pagePixel(0.5, 0.5));
        treeNode::CPaginaTreeNode* page = album()->CurrentPage();
        QCOMPARE(int(page->ChildCount()), 1);
        QVERIFY(Img(page->Child(0))->IsPersonal());

        emit combo->activated(0);
        QVERIFY(WaitFilled(bars()->Frames()));
        QCOMPARE(bars()->Frames()->Names(), (std::vector<std::string>{"a.png", "b.jpg"}));
    }

    void aNewFillStopsTheRunningOneWithoutMixingItems()
    {
        const fs::path first = m_dir / "fill1", second = m_dir / "fill2";
        for (int i = 0; i < 12; ++i)
            WritePicture(first / ("f" + std::to_string(10 + i) + ".png"), 30, 30, Qt::red);
        for (const char* name : {"s1.png", "s2.png", "s3.png"})
            WritePicture(second / name, 30, 30, Qt::blue);
        HeldList list;
        list.SetFolder(first.string() + "/");
        list.FillFromFolder();
        // The worker holds at its first file: the list waits, the window does not.
        list.started.acquire();
        QVERIFY(list.IsLoading());
        QVERIFY(list.workerThread.load() != QThread::currentThread());
        QCoreApplication::processEvents();
        QCOMPARE(list.count(), 0);
        // The second fill stops the first (which goes on past its first file
        // only to see that it must stop) before it starts.
        list.go.release();
        list.SetFolder(second.string() + "/");
        QSignalSpy finished(&list, &CImgListView::fillFinished);
        list.FillFromFolder();
        QVERIFY(WaitFilled(&list));
        QCoreApplication::processEvents();
        QCOMPARE(list.Names(), (std::vector<std::string>{"s1.png", "s2.png", "s3.png"}));
        QCOMPARE(list.count(), 3);
        QVERIFY(finished.count() >= 1);
    }

    void aPictureChangedDuringAFillIsDrawnAgainAfterIt()
    {
        const fs::path folder = m_dir / "redraw";
        WritePicture(folder / "a.png", 40, 40, Qt::red);
        WritePicture(folder / "b.png", 40, 40, Qt::green);
        HeldList list;
        list.holdAt = 2;
        list.SetFolder(folder.string() + "/");
        list.FillFromFolder();
        // The worker has drawn a.png (red) and holds at b.png; then a.png changes.
        list.started.acquire();
        WritePicture(folder / "a.png", 40, 40, Qt::blue);
        list.RedrawItem("a.png");
        list.go.release();
        QVERIFY(WaitFilled(&list));
        QCOMPARE(list.Names(), (std::vector<std::string>{"a.png", "b.png"}));
        auto middle = [&](int row) {
            return list.item(row)->icon().pixmap(list.iconSize()).toImage().pixelColor(48, 48);
        };
        QCOMPARE(middle(0), QColor(Qt::blue));
        QCOMPARE(middle(1), QColor(Qt::green));
        // Once filled, at once; a name the list does not show changes nothing.
        const qint64 green = list.item(1)->icon().cacheKey();
        WritePicture(folder / "a.png", 40, 40, Qt::yellow);
        list.RedrawItem("a.png");
        list.RedrawItem("missing.png");
        QCOMPARE(middle(0), QColor(Qt::yellow));
        QCOMPARE(list.item(1)->icon().cacheKey(), green);
    }

    void thumbnailsDecodeAReducedPicture()
    {
        const fs::path big = m_dir / "big.jpg";
        WritePicture(big, 2400, 800, QColor(20, 140, 60));
        QSize decoded;
        const QImage thumb = DrawPictureThumbnail(big.string(), 96, 96, Qt::white, &decoded);
        QVERIFY(!thumb.isNull());
        QCOMPARE(thumb.size(), QSize(96, 96));
        // Scaled by eight while decoding (the most the decoder reduces): never
        // the whole picture.
        QCOMPARE(decoded, QSize(300, 100));
        // 3:1 in a square cell: a band 32 high in the middle, background above.
        QCOMPARE(thumb.pixelColor(48, 5), QColor(Qt::white));
        const QColor mid = thumb.pixelColor(48, 48);
        QVERIFY(qAbs(mid.green() - 140) < 12 && mid.red() < 40);
        // The file is read, never written.
        const auto before = fs::last_write_time(big);
        DrawPictureThumbnail(big.string(), 96, 96, Qt::white);
        QVERIFY(fs::last_write_time(big) == before);
        QVERIFY(DrawPictureThumbnail((m_dir / "missing.jpg").string(), 96, 96, Qt::white).isNull());
    }

    void dropsPlaceEachKindAtThePointer()
    {
        if (!view())
            QSKIP("no OpenGL device");
        emit frame()->StyleCombo()->activated(0);
        newProject("Drop");
        const std::vector<std::string> thumbs = importPhotos(2);
        QVERIFY(WaitFilled(bars()->Frames()));
        QVERIFY(WaitFilled(bars()->Images()));
        struct Case {
            CImgListView* list;
            int row;
            treeNode::NodeKind kind;
            double fx, fy;
        };
        const Case cases[] = {
                {bars()->Photos(), 1, treeNode::kKindPhoto, 0.25, 0.3},
                {bars()->Frames(), 1, treeNode::kKindFrame, 0.7, 0.6},
                {bars()->Images(), 0, treeNode::kKindLibraryImage, 0.4, 0.8},
        };
        treeNode::CPaginaTreeNode* page = album()->CurrentPage();
        for (const Case& c : cases) {
            const size_t before = page->ChildCount();
            const QPoint pixel = pagePixel(c.fx, c.fy);
            DropMime(view()->GLWidget(), MimeOf::Item(c.list, c.row), pixel);
            QCOMPARE(page->ChildCount(), before + 1);
            treeNode::CTreeNode* placed = page->Child(page->ChildCount() - 1);
            QCOMPARE(placed->Kind(), c.kind);
            QCOMPARE(Img(placed)->PictureName(), c.list->Names()[size_t(c.row)]);
            const QPointF expected = view()->PageFromPixel(pixel);
            QVERIFY2(qAbs(placed->GetX() - expected.x()) < 1e-3 && qAbs(placed->GetY() - expected.y()) < 1e-3,
                     qPrintable(QString("%1,%2 vs %3,%4")
                                        .arg(placed->GetX())
                                        .arg(placed->GetY())
                                        .arg(expected.x())
                                        .arg(expected.y())));
        }
        // The page bar's own items are no material for a page.
        QVERIFY(WaitFilled(bars()->Pages()));
        QMimeData* pageItem = MimeOf::Item(bars()->Pages(), 0);
        QDragEnterEvent enter(pagePixel(0.5, 0.5), Qt::CopyAction, pageItem, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view()->GLWidget(), &enter);
        QVERIFY(!enter.isAccepted());
        delete pageItem;
    }

    void photoBarMarksPhotographsInUse()
    {
        if (!view())
            QSKIP("no OpenGL device");
        newProject("Uso");
        const std::vector<std::string> thumbs = importPhotos(3);
        CFotoImgListView* photos = bars()->Photos();
        QCOMPARE(photos->Names(), thumbs);
        QCOMPARE(photos->Names(), album()->ImageList().ThumbNames());
        for (int i = 0; i < 3; ++i)
            QVERIFY(!photos->ItemInUse(i));
        // Double click: the photograph goes to the page centre.
        QTest::mouseDClick(photos->viewport(), Qt::LeftButton, {}, photos->visualItemRect(photos->item(1)).center());
        treeNode::CPaginaTreeNode* page = album()->CurrentPage();
        QCOMPARE(int(page->ChildCount()), 1);
        QCOMPARE(Img(page->Child(0))->PictureName(), thumbs[1]);
        QVERIFY(qAbs(page->Child(0)->GetX()) < 1e-4 && qAbs(page->Child(0)->GetY()) < 1e-4);
        QVERIFY(photos->ItemInUse(1));
        QVERIFY(!photos->ItemInUse(0));
        // "Elimina" of the photo menu: not for a photograph in use.
        photos->setCurrentRow(1);
        QVERIFY(!photos->CanDeleteSelected());
        // Deleting the object on the page frees it.
        page->Child(0)->SetSelected(true);
        QVERIFY(frame()->RunCommand(app::ID_OBJECT_DELETE));
        QVERIFY(!photos->ItemInUse(1));
        QVERIFY(photos->CanDeleteSelected());
        QAction* erase = photos->PhotoMenu()->findChild<QAction*>("photoDelete");
        QVERIFY(erase);
        QCOMPARE(erase->text(), QString("Elimina"));
        erase->trigger();
        QCOMPARE(photos->Names(), (std::vector<std::string>{thumbs[0], thumbs[2]}));
        QCOMPARE(album()->ImageList().ThumbNames(), photos->Names());
        QVERIFY(!fs::exists(fs::path(frame()->GetProjectFolder()) / "img" / thumbs[1]));
        // Undo brings the object back; its photograph is gone, so no mark.
        QVERIFY(!photos->ItemInUse(0) && !photos->ItemInUse(1));

        // SHIFT double click asks for the crop dialog instead (cancelled here).
        QSignalSpy crop(bars(), &CBrowserBars::cropRequested);
        bool opened = false;
        OnModal([&](QDialog* dlg) {
            opened = qobject_cast<CCropDlg*>(dlg) != nullptr;
            if (dlg)
                dlg->reject();
        });
        QTest::mouseDClick(photos->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                           photos->visualItemRect(photos->item(1)).center());
        QVERIFY(opened);
        QCOMPARE(crop.count(), 1);
        QCOMPARE(crop.first().first().toInt(), 1);
        QCOMPARE(int(page->ChildCount()), 0);
    }

    void shiftDoubleClickCutsAPhotographIntoTheLists_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("Conferma") << true;
        QTest::newRow("Annulla") << false;
    }

    void shiftDoubleClickCutsAPhotographIntoTheLists()
    {
        if (!view())
            QSKIP("no OpenGL device");
        QFETCH(bool, confirm);
        newProject(confirm ? "Taglio" : "NoTaglio");
        const std::vector<std::string> thumbs = importPhotos(2);
        CFotoImgListView* photos = bars()->Photos();
        // A photograph on the page, selected: the cut leaves the page alone.
        QVERIFY(view()->AddPhotoAt(thumbs[0], QPoint(-100000, -100000)));
        treeNode::CPaginaTreeNode* page = album()->CurrentPage();
        page->Child(0)->SetSelected(true);
        const treeNode::NodeList selection = page->SelectionList();
        QCOMPARE(int(selection.size()), 1);
        const qint64 firstIcon = photos->item(0)->icon().cacheKey();
        const fs::path rif = fs::path(frame()->GetProjectFolder()) / "rif";
        auto tiffs = [&] {
            int n = 0;
            for (const auto& e : fs::directory_iterator(rif))
                n += e.path().extension() == ".tif";
            return n;
        };
        const int tiffsBefore = tiffs();

        QPoint from, to;
        bool drawn = false;
        OnModal([&](QDialog* dlg) {
            auto* cropDlg = qobject_cast<CCropDlg*>(dlg);
            QVERIFY(cropDlg);
            QVERIFY(QTest::qWaitForWindowExposed(cropDlg));
            editor::CImageEditPane* pane = cropDlg->Pane();
            // The photograph's own picture (600 x 400), not its preview.
            QVERIFY(pane->HasPicture());
            QCOMPARE(pane->Picture().Width(), 600);
            QWidget* surface = pane->viewport();
            from = pane->ToPane(QPointF(100, 100)).toPoint();
            to = pane->ToPane(QPointF(300, 250)).toPoint();
            QTest::mousePress(surface, Qt::LeftButton, {}, from);
            for (int i = 1; i <= 4; ++i) {
                const QPoint p = from + (to - from) * i / 4;
                QMouseEvent move(QEvent::MouseMove, QPointF(p), surface->mapToGlobal(QPointF(p)), Qt::NoButton,
                                 Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(surface, &move);
            }
            QTest::mouseRelease(surface, Qt::LeftButton, {}, to);
            QVERIFY(!pane->Region().empty());
            drawn = true;
            QTest::mouseClick(cropDlg->Control(confirm ? CCropDlg::IDC_CONFIRM : CCropDlg::IDC_CANCEL), Qt::LeftButton);
        });
        QTest::mouseDClick(photos->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                           photos->visualItemRect(photos->item(1)).center());
        QVERIFY(drawn);
        QVERIFY(WaitFilled(photos));
        QCoreApplication::processEvents();

        // Never the page: same objects, same selection.
        QCOMPARE(int(page->ChildCount()), 1);
        QCOMPARE(page->SelectionList(), selection);
        if (!confirm) {
            QCOMPARE(album()->ImageList().ThumbNames(), thumbs);
            QCOMPARE(photos->Names(), thumbs);
            QCOMPARE(tiffs(), tiffsBefore);
            return;
        }
        // One photograph more at the end of both lists; the others are not drawn again.
        const std::vector<std::string> now = album()->ImageList().ThumbNames();
        QCOMPARE(int(now.size()), 3);
        QCOMPARE(photos->Names(), now);
        QCOMPARE(photos->item(0)->icon().cacheKey(), firstIcon);
        const velz_imagelist::CMImg* entry = album()->ImageList().Find(now.back());
        QVERIFY(entry);
        QVERIFY(velz_imagelist::IsCutEntry(*entry));
        QCOMPARE(entry->useCount, 0);
        QCOMPARE(tiffs(), tiffsBefore + 1);
        // The cut: the drawn rectangle of the picture, with its alpha.
        imaging::CImage cut;
        QVERIFY(imaging::LoadImage(cut, (rif / entry->reference).string(), {.channels = 1}));
        QCOMPARE(cut.Channels(), 4);
        QVERIFY2(qAbs(cut.Width() - 200) <= 2 && qAbs(cut.Height() - 150) <= 2,
                 qPrintable(QString("%1 x %2").arg(cut.Width()).arg(cut.Height())));
        // Written at once: the list on disk names it.
        auto onDisk = velz_imagelist::CMImageList::LoadImageList(frame()->GetProjectFolder());
        QVERIFY(onDisk && onDisk->Find(now.back()));
        QVERIFY(m_prompt.Shown().empty());
    }

    void photoListReordersTheImageList()
    {
        newProject("Ordine");
        const std::vector<std::string> thumbs = importPhotos(3);
        CFotoImgListView* photos = bars()->Photos();
        struct Case {
            int from;
            int gap;
            std::vector<int> order; // of the original thumbs
        };
        // Dropped on its own gap (either side) nothing moves.
        const Case cases[] = {{0, 0, {0, 1, 2}}, {0, 1, {0, 1, 2}}, {0, 3, {1, 2, 0}}, {2, 0, {0, 1, 2}}};
        // The last case moves item 2 (thumbs[0] now) to the front again.
        for (const Case& c : cases) {
            const auto move = CImgListView::MoveForGap(c.from, c.gap);
            if (move)
                photos->MoveItem(move->first, move->second);
            std::vector<std::string> expected;
            for (int i : c.order)
                expected.push_back(thumbs[size_t(i)]);
            QCOMPARE(photos->Names(), expected);
            QCOMPARE(album()->ImageList().ThumbNames(), expected);
        }
        // A real drop on the right half of the last item moves the first there.
        photos->MoveItem(0, 0);
        QMimeData* data = MimeOf::Item(photos, 0);
        const QRect last = photos->visualItemRect(photos->item(2));
        DropMime(photos->viewport(), data, QPoint(last.right() - 2, last.center().y()));
        delete data;
        QCOMPARE(photos->Names(), (std::vector<std::string>{thumbs[1], thumbs[2], thumbs[0]}));
        // The order is the project's: saved and read back with it.
        QVERIFY(frame()->Flows().SaveProject());
        auto reread = velz_imagelist::CMImageList::LoadImageList(frame()->GetProjectFolder());
        QVERIFY(reread);
        QCOMPARE(reread->ThumbNames(), photos->Names());
    }

    void pageListFollowsThePagesAndReordersThem()
    {
        if (!view())
            QSKIP("no OpenGL device");
        newProject("Pagine");
        for (int i = 0; i < 2; ++i)
            QVERIFY(frame()->RunCommand(app::ID_PAGE_NEW));
        CPageImgListView* pages = bars()->Pages();
        QVERIFY(WaitFilled(pages));
        QCOMPARE(pages->count(), 3);
        QCOMPARE(pages->item(2)->text(), QString("3"));
        const QImage blank = pages->item(0)->icon().pixmap(256, 128).toImage();
        // A photograph on page 1: its picture is drawn again, off the window's thread.
        const std::vector<std::string> thumbs = importPhotos(1);
        QVERIFY(album()->GoToPage(0));
        frame()->Events().Notify(app::CurrentPage);
        const qint64 key = pages->item(0)->icon().cacheKey();
        QVERIFY(view()->AddPhotoAt(thumbs[0], QPoint(-100000, -100000)));
        QVERIFY(QTest::qWaitFor([&] { return pages->item(0)->icon().cacheKey() != key && !pages->IsLoading(); },
                                20000));
        const QImage drawn = pages->item(0)->icon().pixmap(256, 128).toImage();
        QVERIFY(drawn != blank);
        QCOMPARE(drawn.pixelColor(0, 0), QColor(192, 192, 192));

        // Dragging page 1 onto the right half of page 3 makes it the last page.
        treeNode::CPaginaTreeNode* withPhoto = album()->Page(0);
        QMimeData* data = MimeOf::Item(pages, 0);
        const QRect last = pages->visualItemRect(pages->item(2));
        DropMime(pages->viewport(), data, QPoint(last.right() - 2, last.center().y()));
        delete data;
        QCOMPARE(album()->Page(2), withPhoto);
        QCOMPARE(album()->CurrentPageIndex(), 2);
        QCOMPARE(pages->count(), 3);
        QCOMPARE(pages->currentRow(), 2);
        QVERIFY(frame()->Flows().IsModified());
        // Double click on a page goes there.
        QTest::mouseDClick(pages->viewport(), Qt::LeftButton, {}, pages->visualItemRect(pages->item(0)).center());
        QCOMPARE(album()->CurrentPageIndex(), 0);
    }

    void pageBarDragIsOneStepThatCtrlZTakesBack()
    {
        if (!view())
            QSKIP("no OpenGL device");
        newProject("Trascina");
        for (int i = 0; i < 3; ++i)
            QVERIFY(frame()->RunCommand(app::ID_PAGE_NEW));
        CPageImgListView* pages = bars()->Pages();
        QVERIFY(WaitFilled(pages));
        QCOMPARE(pages->count(), 4);
        std::vector<treeNode::CPaginaTreeNode*> before;
        for (int i = 0; i < 4; ++i)
            before.push_back(album()->Page(i));
        auto order = [&] {
            std::string out;
            for (int i = 0; i < album()->PageCount(); ++i)
                out += char('0' + (std::find(before.begin(), before.end(), album()->Page(i)) - before.begin()));
            return out;
        };

        // A real drag with the mouse: page 1 pressed, carried past the
        // middle of page 3 and let go there.
        pages->scrollToTop();
        QWidget* port = pages->viewport();
        const QPoint start = pages->visualItemRect(pages->item(0)).center();
        const QRect third = pages->visualItemRect(pages->item(2));
        const QPoint end(third.right() - 4, third.center().y());
        bool released = false;
        QTimer::singleShot(50, [&] {
            // Inside the drag's own loop.
            for (int i = 1; i <= 6; ++i)
                QTest::mouseMove(port, start + (end - start) * i / 6);
            QTest::mouseRelease(port, Qt::LeftButton, {}, end);
            released = true;
        });
        QTest::mousePress(port, Qt::LeftButton, {}, start);
        const int far = QApplication::startDragDistance() * 3;
        QTest::mouseMove(port, start + QPoint(far, 0));
        QTest::mouseMove(port, start + QPoint(far * 2, 0));
        QVERIFY(QTest::qWaitFor([&] { return released; }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return order() == "1203"; }, 5000));
        QCOMPARE(album()->CurrentPageIndex(), 2);
        QVERIFY(QTest::qWaitFor([&] { return pages->count() == 4 && pages->currentRow() == 2; }, 5000));

        // CTRL+Z on the window puts it back in one step; redo moves it again.
        frame()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame()));
        QVERIFY(frame()->Action(app::ID_EDIT_UNDO)->isEnabled());
        QTest::keyClick(frame(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(order(), std::string("0123"));
        QCOMPARE(album()->CurrentPageIndex(), 0);
        QCOMPARE(pages->currentRow(), 0);
        QCOMPARE(pages->count(), 4);
        QVERIFY(!frame()->Action(app::ID_EDIT_UNDO)->isEnabled());
        QVERIFY(frame()->Action(app::ID_EDIT_REDO)->isEnabled());
        frame()->Action(app::ID_EDIT_REDO)->trigger();
        QCOMPARE(order(), std::string("1203"));
        QCOMPARE(pages->currentRow(), 2);

        // "Sposta prima" is a step too, undone before the drag.
        QVERIFY(frame()->RunCommand(app::ID_PAGE_MOVE_EARLIER));
        QCOMPARE(order(), std::string("1023"));
        QTest::keyClick(frame(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(order(), std::string("1203"));
        QTest::keyClick(frame(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(order(), std::string("0123"));
    }

    void aDragShowsTheThumbnailAndPausesThePageUntilItEnds_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("drop on the page") << "page";
        QTest::newRow("drop in its list") << "list";
        QTest::newRow("drop on another list") << "other";
        QTest::newRow("ESC") << "escape";
    }

    void aDragShowsTheThumbnailAndPausesThePageUntilItEnds()
    {
        QFETCH(QString, end);
        if (!view())
            QSKIP("no OpenGL device");
        newProject("Trascina foto");
        const std::vector<std::string> thumbs = importPhotos(3);
        CFotoImgListView* photos = bars()->Photos();
        CImgListView* frames = bars()->Frames();
        QVERIFY(WaitFilled(frames));
        CPageGLWidget* gl = view()->GLWidget();
        treeNode::CPaginaTreeNode* page = album()->CurrentPage();
        QVERIFY(QTest::qWaitFor([&] { return gl->FramesDrawn() > 0; }, 5000));

        struct Seen {
            QImage picture;
            QPoint hotSpot;
            QString overList, overOther, overPage;
            bool pictureShown = false;
            QPoint pictureFromPointer;
            bool paused = false;
            int framesWhilePaused = -1;
        } seen;
        int framesBefore = 0;
        const QPoint pixel = pagePixel(0.3, 0.4);
        const bool dragged = RealDrag(photos, 0, [&](QDrag* drag) {
            seen.picture = drag->pixmap().toImage();
            seen.hotSpot = drag->hotSpot();
            QWidget* port = photos->viewport();
            QTest::mouseMove(port, photos->visualItemRect(photos->item(1)).center());
            seen.overList = PointerNow();
            QTest::mouseMove(frames->viewport(), QPoint(20, 20));
            seen.overOther = PointerNow();
            QTest::mouseMove(gl, pixel);
            seen.overPage = PointerNow();
            if (end == "page")
                guitest::Shot("drag-over-page");
            if (QWindow* picture = DragPictureWindow()) {
                seen.pictureShown = true;
                seen.pictureFromPointer = picture->geometry().topLeft() - gl->mapToGlobal(pixel);
            }
            // Asked to draw now, the page view keeps its last frame.
            seen.paused = gl->IsRenderSuspended();
            framesBefore = gl->FramesDrawn();
            gl->repaint();
            seen.framesWhilePaused = gl->FramesDrawn() - framesBefore;
            if (end == "page") {
                QTest::mouseRelease(gl, Qt::LeftButton, {}, pixel);
            } else if (end == "list") {
                // Onto the right half of the last photograph: the first goes last.
                const QRect last = photos->visualItemRect(photos->item(2));
                const QPoint at(last.right() - 4, last.center().y());
                QTest::mouseMove(port, at);
                QTest::mouseRelease(port, Qt::LeftButton, {}, at);
            } else if (end == "other") {
                QTest::mouseMove(frames->viewport(), QPoint(20, 20));
                QTest::mouseRelease(frames->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
            } else {
                QTest::keyClick(gl, Qt::Key_Escape);
            }
        });
        QVERIFY(dragged);

        // The item's own thumbnail, down and right of the pointer.
        QCOMPARE(seen.picture.size(), photos->ThumbnailSize());
        const QColor centre = seen.picture.pixelColor(seen.picture.rect().center());
        const QColor photo = QColor::fromHsv(0, 200, 200);
        QVERIFY2(qAbs(centre.red() - photo.red()) < 12 && qAbs(centre.green() - photo.green()) < 12
                         && qAbs(centre.blue() - photo.blue()) < 12,
                 qPrintable(centre.name()));
        QCOMPARE(seen.hotSpot, QPoint(-10, -14));
        QVERIFY(seen.pictureShown);
        QCOMPARE(seen.pictureFromPointer, QPoint(10, 14));
        // The pointer: the arrow over its list, "no" over another, the drop
        // pointer over the page.
        QCOMPARE(seen.overList, QString("arrow"));
        QCOMPARE(seen.overOther, QString("no"));
        QCOMPARE(seen.overPage, QString("drop"));
        // The page was not drawn during the drag, and is drawn after it.
        QVERIFY(seen.paused);
        QCOMPARE(seen.framesWhilePaused, 0);
        QVERIFY(!gl->IsRenderSuspended());
        QVERIFY(QTest::qWaitFor([&] { return gl->FramesDrawn() > framesBefore; }, 5000));
        QVERIFY(!QGuiApplication::overrideCursor());

        // What the drag did.
        const bool placed = end == "page";
        QCOMPARE(int(page->ChildCount()), placed ? 1 : 0);
        if (placed)
            QCOMPARE(Img(page->Child(0))->PictureName(), thumbs[0]);
        const std::vector<std::string> moved{thumbs[1], thumbs[2], thumbs[0]};
        QCOMPARE(photos->Names(), end == "list" ? moved : thumbs);
        QCOMPARE(album()->ImageList().ThumbNames(), photos->Names());
    }

    void withoutAProjectNothingIsDragged()
    {
        if (!view())
            QSKIP("no OpenGL device");
        QVERIFY(!album());
        CImgListView* frames = bars()->Frames();
        QVERIFY(WaitFilled(frames));
        QVERIFY(frames->count() > 0);
        CPageGLWidget* gl = view()->GLWidget();
        const bool dragged =
                RealDrag(frames, 0, [frames](QDrag*) { QTest::keyClick(frames->viewport(), Qt::Key_Escape); });
        QVERIFY(!dragged);
        // Nothing was paused that would stay paused.
        QVERIFY(!gl->IsRenderSuspended());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void fileManagerDropsImport()
    {
        if (!view())
            QSKIP("no OpenGL device");
        newProject("Importa");
        QList<QUrl> urls;
        for (int i = 0; i < 5; ++i) {
            const fs::path p = m_dir / "desk" / ("d" + std::to_string(i) + ".jpg");
            WritePicture(p, 300, 200, Qt::darkCyan);
            urls << QUrl::fromLocalFile(QString::fromStdString(p.string()));
        }
        QMimeData files;
        files.setUrls(urls.mid(0, 4));
        CFotoImgListView* photos = bars()->Photos();
        DropMime(photos->viewport(), &files, QPoint(10, 10));
        QVERIFY(QTest::qWaitFor([&] { return album()->ImageList().Size() == 4; }, 20000));
        QVERIFY(QTest::qWaitFor([&] { return photos->Names().size() == 4 && !photos->IsLoading(); }, 20000));
        QCOMPARE(photos->Names(), album()->ImageList().ThumbNames());
        // Onto the page: imported and placed at the drop point.
        QMimeData one;
        one.setUrls({urls[4]});
        const QPoint pixel = pagePixel(0.3, 0.3);
        DropMime(view()->GLWidget(), &one, pixel);
        treeNode::CPaginaTreeNode* page = album()->CurrentPage();
        QVERIFY(QTest::qWaitFor([&] { return page->ChildCount() == 1; }, 20000));
        QCOMPARE(album()->ImageList().Size(), size_t(5));
        QCOMPARE(Img(page->Child(0))->PictureName(), album()->ImageList().ThumbNames().back());
        const QPointF expected = view()->PageFromPixel(pixel);
        QVERIFY(qAbs(page->Child(0)->GetX() - expected.x()) < 1e-3);
        QVERIFY(QTest::qWaitFor([&] { return photos->Names().size() == 5; }, 20000));
        QVERIFY(m_prompt.Shown().empty());
    }

    void pageTemplatesAreListedAndDropped()
    {
        if (!view())
            QSKIP("no OpenGL device");
        newProject("Modelli");
        // A page template saved from a page with two objects.
        treeNode::CPaginaTreeNode* page = album()->CurrentPage();
        for (int i = 0; i < 2; ++i) {
            auto photo = std::make_unique<treeNode::CImgTreeNode>("immagine", page, treeNode::kKindPhoto, "");
            photo->SetNaturalSize(1.5f, 1.0f);
            photo->SetScale(0.2f, 0.2f);
            page->AddChild(std::move(photo), true);
        }
        const std::string file = (library() / "PageTemplate" / "due.vzt").string();
        QVERIFY(model::SaveTemplate(*album(), file, true));
        testutil::WriteFile(library() / "PageTemplate" / "rotto.vzt", "<not a template");
        bars()->FillTemplates();
        QVERIFY(WaitFilled(bars()->Templates()));
        QCOMPARE(bars()->Templates()->Names(), (std::vector<std::string>{file}));
        QVERIFY(frame()->RunCommand(app::ID_PAGE_NEW));
        DropMime(view()->GLWidget(), MimeOf::Item(bars()->Templates(), 0), pagePixel(0.5, 0.5));
        QCOMPARE(int(album()->CurrentPage()->ChildCount()), 2);
    }

    void barsTabbedOrFloatingShowTheirShortNames()
    {
        QDockWidget* photo = frame()->PhotoBar();
        QDockWidget* pages = frame()->PageBar();
        const QByteArray layout = frame()->saveState();
        // The titles Qt shows on the tabs of the bars sharing a place.
        auto tabTexts = [&] {
            QStringList texts;
            for (QTabBar* bar : frame()->findChildren<QTabBar*>())
                if (bar->isVisible() && bar != bars()->GraphicsTabs()->tabBar())
                    for (int i = 0; i < bar->count(); ++i)
                        texts << bar->tabText(i);
            texts.sort();
            return texts;
        };
        QCOMPARE(photo->windowTitle(), QString("Fotografie"));
        QCOMPARE(pages->windowTitle(), QString("Pagine"));
        QVERIFY(tabTexts().isEmpty());

        // Photo bar and page bar in one place: two tabs with the short names.
        frame()->tabifyDockWidget(pages, photo);
        QVERIFY(QTest::qWaitFor([&] { return !tabTexts().isEmpty(); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return tabTexts() == QStringList({" Foto ", " Pagine "}); }, 5000));
        QCOMPARE(photo->windowTitle(), QString(" Foto "));
        guitest::Shot("drag-bars-tabbed");
        QCOMPARE(frame()->GraphicsBar()->windowTitle(), QString("Cornici e Effetti"));
        // Each back in a place of its own: the full names again.
        frame()->addDockWidget(Qt::RightDockWidgetArea, photo);
        QVERIFY(QTest::qWaitFor([&] { return photo->windowTitle() == "Fotografie"; }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return pages->windowTitle() == "Pagine"; }, 5000));

        // A double click on its title makes the bar float, and another docks it.
        const QPoint title(40, photo->fontMetrics().height() / 2 + 2);
        QTest::mouseDClick(photo, Qt::LeftButton, {}, title);
        QVERIFY(photo->isFloating());
        QVERIFY(QTest::qWaitFor([&] { return photo->windowTitle() == " Foto "; }, 5000));
        guitest::Shot("drag-bars-floating");
        QTest::mouseDClick(photo, Qt::LeftButton, {}, title);
        QVERIFY(!photo->isFloating());
        QVERIFY(QTest::qWaitFor([&] { return photo->windowTitle() == "Fotografie"; }, 5000));
        QCOMPARE(pages->windowTitle(), QString("Pagine"));

        QVERIFY(frame()->restoreState(layout));
        QVERIFY(QTest::qWaitFor([&] { return photo->windowTitle() == "Fotografie" && !photo->isFloating(); }, 5000));
    }
};

int main(int argc, char** argv)
{
    guitest::Environment env(argc, argv, model::PromptAnswer::No);
    BrowserBarsTest test(env.prompt, env.dir.path());
    return QTest::qExec(&test, argc, argv);
}

#include "test_browserbars.moc"
