// The "Verifica progetto" bar in the main window, driven by real events: a
// project whose third page holds a photograph printed too large for its
// pixels and whose fourth page holds one whose picture file is gone. The bar
// is opened from the View menu, "Verifica" lists errors before warnings,
// and a double click on a finding shows its page with the object selected.
#include "app/core/CommandTable.h"
#include "app/gui/CheckDock.h"
#include "app/gui/MainFrame.h"
#include "app/gui/VelanzaApp.h"
#include "editor/PageGLWidget.h"
#include "editor/PageView.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/UserPrompt.h"
#include "model/VelanzaDoc.h"
#include "resources/StringIds.h"
#include "tests/common/TempFolder.h"
#include "tests/gui/GuiTest.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>

namespace {

using model::PromptAnswer;

// Pages ten inches high: a photograph of a 400-pixel-high picture shown s
// pages high prints at 40 / s ppi.
constexpr int kPageMm = 254;

void WritePicture(const QString& path, int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(image.save(path, "JPG", 95));
}

// A photograph of the list entry thumb printing at ppi, at x on the page.
treeNode::CImgTreeNode* Place(treeNode::CPaginaTreeNode& page, const std::string& thumb, double ppi, float x)
{
    auto photo = std::make_unique<treeNode::CImgTreeNode>("immagine", &page, treeNode::kKindPhoto, thumb);
    const float scale = float(40.0 / ppi);
    photo->SetScale(scale, scale);
    photo->SetNaturalSize(1.5f, 1.0f);
    photo->SetPosition(x, 0.0f);
    auto* raw = photo.get();
    page.AddChild(std::move(photo), true);
    return raw;
}

} // namespace

class CheckDockTest : public QObject {
    Q_OBJECT
public:
    CheckDockTest(model::CPolicyPrompt& prompt, const QString& dir)
        : m_prompt(prompt)
        , m_dir(dir)
    {}

private:
    model::CPolicyPrompt& m_prompt;
    QString m_dir;
    QString m_project;
    int m_opened = 0;

    CMainFrame* frame() { return CVelanzaApp::Get()->m_pMainFrame; }
    treeNode::CVelanzaTreeNode* album() { return frame()->Flows().Album(); }
    CheckDock* dock() { return frame()->CheckBar(); }
    QTreeWidget* list() { return dock()->List(); }

    // Four pages, 254 x 254 mm: page 1 a photograph at 180 ppi (a warning),
    // page 2 a sound one, page 3 a sound one on the left and one at 120 ppi
    // on the right (an error), page 4 a photograph whose reference picture
    // is gone (an error). Saved, then opened with Ctrl+O.
    void OpenFixture()
    {
        auto doc = model::CVelanzaDoc::CreateEmpty("Verifica" + std::to_string(++m_opened), m_dir.toStdString(),
                                                   kPageMm, kPageMm, CVelanzaApp::Get()->m_cryptoEngine);
        QVERIFY(doc);
        m_project = QString::fromStdString(doc->ProjectFolder());
        for (const char* name : {"1.jpg", "2.jpg"}) {
            WritePicture(m_project + "/img/" + name, 150, 100, QColor(40, 90, 160));
            WritePicture(m_project + "/rif/" + name, 600, 400, QColor(40, 90, 160));
            auto entry = std::make_unique<velz_imagelist::CMImg>();
            entry->name = std::string("sposi-") + name;
            entry->thumb = name;
            entry->reference = name;
            entry->kind = 1;
            doc->Root().ImageList().Append(std::move(entry));
        }
        treeNode::CVelanzaTreeNode& root = doc->Root();
        for (int i = 0; i < 4; ++i)
            root.NewPage();
        QCOMPARE(root.PageCount(), 4);
        Place(*root.Page(0), "1.jpg", 180, 0.0f);
        Place(*root.Page(1), "1.jpg", 400, 0.0f);
        Place(*root.Page(2), "1.jpg", 400, -0.25f);
        Place(*root.Page(2), "1.jpg", 120, 0.2f);
        Place(*root.Page(3), "2.jpg", 400, 0.0f);
        root.GoToPage(0);
        std::string error;
        QVERIFY2(doc->SaveProject(&error), error.c_str());
        doc.reset();
        QVERIFY(QFile::remove(m_project + "/rif/2.jpg"));
        m_prompt.QueuePath((m_project + "/velanza.vzp").toStdString());
        QTest::keyClick(frame(), Qt::Key_O, Qt::ControlModifier);
        QVERIFY(album());
        QCOMPARE(album()->PageCount(), 4);
        QCOMPARE(album()->CurrentPageIndex(), 0);
    }

    // The View menu's entry for the bar, chosen with the mouse.
    void OpenBarFromTheViewMenu()
    {
        QMenu* view = frame()->findChild<QMenu*>(QStringLiteral("menu%1").arg(res::IDS_POPUP_VIEW));
        QVERIFY(view);
        QAction* toggle = dock()->toggleViewAction();
        QVERIFY(view->actions().contains(toggle));
        QCOMPARE(toggle->text(), QString("Verifica progetto"));
        QMenuBar* bar = frame()->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(view->menuAction()).center());
        QTRY_VERIFY(view->isVisible());
        QTest::mouseClick(view, Qt::LeftButton, {}, view->actionGeometry(toggle).center());
        QTRY_VERIFY(dock()->isVisible());
    }

    QStringList Row(int i)
    {
        QTreeWidgetItem* item = list()->topLevelItem(i);
        QStringList cells;
        for (int c = 0; c < list()->columnCount(); ++c)
            cells << item->text(c);
        return cells;
    }

    void DoubleClickRow(int i)
    {
        QTreeWidgetItem* item = list()->topLevelItem(i);
        QVERIFY(item);
        list()->scrollToItem(item);
        // On the page number: a cell every width of the bar shows.
        const QPoint at = list()->visualRect(list()->indexFromItem(item, 1)).center();
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, at);
    }

    // With ORLIMBA_SHOT_DIR set, the window as it looks now goes to
    // <dir>/check-<name>.png (for looking at, not for checking).
    void Shot(const char* name)
    {
        const QByteArray dir = qgetenv("ORLIMBA_SHOT_DIR");
        if (dir.isEmpty())
            return;
        QCoreApplication::processEvents();
        frame()->grab().save(QString::fromLocal8Bit(dir) + "/check-" + name + ".png");
    }

    // Pixels of a badge's disc among those of img in the square of two
    // badge sides inward from the pixel corner (the whole picture when the
    // corner is null).
    static int BadgePixels(const QImage& img, bool error, QPoint corner = {}, bool whole = false)
    {
        const int side = 2 * CPageGLWidget::kBadgeSize;
        const QRect box = whole ? img.rect() : QRect(corner, QSize(side, side)).intersected(img.rect());
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = img.pixelColor(x, y);
                const bool red = c.red() > 170 && c.green() < 90 && c.blue() < 90;
                const bool amber = c.red() > 200 && c.green() > 110 && c.green() < 200 && c.blue() < 90;
                n += error ? red : amber;
            }
        return n;
    }

    // The screen pixel of a photograph's top-left corner in the page view.
    QPoint CornerPixel(const treeNode::CTreeNode* node)
    {
        const auto* placed = dynamic_cast<const treeNode::CPlacedTreeNode*>(node);
        const treeNode::SPoint tl = placed->Geometry().Corners()[0];
        return frame()->PageControl()->PixelFromPage(QPointF(tl.x, tl.y)).toPoint();
    }

    QString PageCounter() { return frame()->Pane(CMainFrame::kPanePageCounter)->text().trimmed(); }

private slots:
    void init()
    {
        m_prompt.QueueAnswer(PromptAnswer::No);
        QVERIFY(frame()->QueryCloseProject());
        m_prompt = model::CPolicyPrompt(PromptAnswer::Cancel);
    }

    void initTestCase()
    {
        velz_imagelist::InstallImageListWriter();
        QVERIFY(CVelanzaApp::Get()->InitInstance(false));
        frame()->resize(1200, 860);
        frame()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame()));
    }

    void findingsListErrorsFirstAndLeadToTheirObjects()
    {
        OpenFixture();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(dock());
        QVERIFY(!dock()->isVisible());
        OpenBarFromTheViewMenu();
        if (QTest::currentTestFailed())
            return;
        // The project changes after the bar was filled: "Verifica" checks again.
        album()->Page(1)->Child(0)->SetScale(40.0f / 140.0f, 40.0f / 140.0f);
        auto* run = dock()->findChild<QPushButton*>("checkRun");
        QVERIFY(run);
        QCOMPARE(run->text(), QString("Verifica"));
        QTest::mouseClick(run, Qt::LeftButton);
        QCOMPARE(list()->topLevelItemCount(), 4);
        // Errors first (page order within), then the warnings.
        QCOMPARE(Row(0).mid(0, 4), (QStringList{"Errore", "2", "foto 1.jpg", "Risoluzione bassa"}));
        QCOMPARE(Row(1).mid(0, 4), (QStringList{"Errore", "3", "foto 1.jpg", "Risoluzione bassa"}));
        QCOMPARE(Row(1)[4], QString("120 ppi"));
        QCOMPARE(Row(2), (QStringList{"Errore", "4", "foto 2.jpg", "Immagine mancante", "originale: 2.jpg"}));
        QCOMPARE(Row(3).mid(0, 4), (QStringList{"Avviso", "1", "foto 1.jpg", "Risoluzione bassa"}));
        QCOMPARE(dock()->findChild<QLabel*>("checkSummary")->text(), QString("3 errori, 1 avviso"));
        Shot("dock");

        editor::PageView* view = frame()->PageControl();
        QVERIFY(view);
        struct Case {
            int row;
            int page;
            int child;
        };
        for (const Case c : {Case{1, 2, 1}, Case{2, 3, 0}, Case{3, 0, 0}}) {
            const int framesBefore = view->GLWidget()->FramesDrawn();
            DoubleClickRow(c.row);
            QCOMPARE(album()->CurrentPageIndex(), c.page);
            QCOMPARE(PageCounter(), QString("%1 / 4").arg(c.page + 1));
            const treeNode::NodeList& selected = album()->CurrentPage()->SelectionList();
            QCOMPARE(int(selected.size()), 1);
            QCOMPARE(selected.front(), album()->CurrentPage()->Child(size_t(c.child)));
            // The view draws the page it now shows.
            QTRY_VERIFY(view->GLWidget()->FramesDrawn() > framesBefore || !view->GLWidget()->isValid());
        }
        // Closing the project empties the bar; the next project opened while
        // it is shown is checked at once (its page 2 is sound).
        m_prompt.QueueAnswer(PromptAnswer::No);
        QTest::keyClick(frame(), Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!album());
        QCOMPARE(list()->topLevelItemCount(), 0);
        QVERIFY(dock()->findChild<QLabel*>("checkSummary")->text().isEmpty());
        OpenFixture();
        QCOMPARE(list()->topLevelItemCount(), 3);
        QCOMPARE(Row(0).mid(0, 2), (QStringList{"Errore", "3"}));
        QCOMPARE(dock()->findChild<QLabel*>("checkSummary")->text(), QString("2 errori, 1 avviso"));
    }

    void lowResolutionPhotosCarryABadgeOnScreenOnly()
    {
        OpenFixture();
        if (QTest::currentTestFailed())
            return;
        editor::PageView* view = frame()->PageControl();
        CPageGLWidget* gl = view ? view->GLWidget() : nullptr;
        if (!gl || !gl->isValid() || !gl->DeviceError().empty())
            QSKIP("no OpenGL device for the page view here");
        // Page 1: a photograph at 180 ppi wears the warning's badge.
        QImage shown = gl->grabFramebuffer();
        treeNode::CPaginaTreeNode* page = album()->CurrentPage();
        QVERIFY(BadgePixels(shown, false, CornerPixel(page->Child(0))) > 40);
        QCOMPARE(BadgePixels(shown, true, {}, true), 0);
        // Page 3: the photograph at 120 ppi wears the error's badge, the
        // sound one beside it none.
        QVERIFY(frame()->RunCommand(app::ID_PAGE_NEXT));
        QVERIFY(frame()->RunCommand(app::ID_PAGE_NEXT));
        QCOMPARE(album()->CurrentPageIndex(), 2);
        shown = gl->grabFramebuffer();
        page = album()->CurrentPage();
        const QPoint sound = CornerPixel(page->Child(0)), poor = CornerPixel(page->Child(1));
        QVERIFY(QRect(QPoint(0, 0), shown.size()).contains(poor));
        QVERIFY(BadgePixels(shown, true, poor) > 40);
        QCOMPARE(BadgePixels(shown, true, sound) + BadgePixels(shown, false, sound), 0);
        QCOMPARE(BadgePixels(shown, false, {}, true), 0);
        Shot("badge");
        // Made large enough, the photograph loses its badge at once.
        page->Child(1)->SetScale(40.0f / 300.0f, 40.0f / 300.0f);
        gl->update();
        shown = gl->grabFramebuffer();
        QCOMPARE(BadgePixels(shown, true, {}, true), 0);
        page->Child(1)->SetScale(40.0f / 120.0f, 40.0f / 120.0f);
        // The page as it is rendered for print and for the lab has no badge.
        const QString out = m_dir + "/page3.png";
        QProcess cli;
        cli.start(QStringLiteral(ORLIMBA_BINARY_DIR "/orlimba-cli"),
                  {"render", m_project, "--page", "3", "--height", "600", "--out", out});
        QVERIFY(cli.waitForFinished(60000));
        QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
        const QImage printed(out);
        QVERIFY(!printed.isNull());
        int blue = 0;
        for (int y = 0; y < printed.height(); y += 2)
            for (int x = 0; x < printed.width(); x += 2)
                blue += printed.pixelColor(x, y).blue() > 120 && printed.pixelColor(x, y).red() < 80;
        QVERIFY2(blue > 100, "the render shows the photographs");
        QCOMPARE(BadgePixels(printed, true, {}, true), 0);
        QCOMPARE(BadgePixels(printed, false, {}, true), 0);
    }
};

int main(int argc, char** argv)
{
    guitest::Environment env(argc, argv);
    CheckDockTest test(env.prompt, env.folder);
    return QTest::qExec(&test, argc, argv);
}

#include "test_checkdock.moc"
