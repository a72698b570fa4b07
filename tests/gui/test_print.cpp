// "Stampa..." driven by clicks and key presses: the page range of the
// dialog gives exactly those files in the project's prt folder, numbers out
// of their limits are refused with their message, "Anteprima" prints the
// proof mark without asking, the confirmation's No returns to the dialog,
// and "Interrompi" in the progress window stops the job and says so,
// leaving only complete pages; a link in prt's place is the job's error.
#include "app/core/CommandTable.h"
#include "app/core/Settings.h"
#include "app/gui/MainFrame.h"
#include "app/gui/MyPrintDialog.h"
#include "app/gui/PrintCommands.h"
#include "app/gui/PrintDlg.h"
#include "app/gui/PrintWaitDlg.h"
#include "app/gui/VelanzaApp.h"
#include "editor/PageGLWidget.h"
#include "editor/PageView.h"
#include "model/Nodes.h"
#include "model/UserPrompt.h"
#include "model/VelanzaDoc.h"
#include "render/SheetPrint.h"
#include "tests/common/PdfContent.h"
#include "tests/common/TempFolder.h"
#include "tests/gui/GuiTest.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

using guitest::Click;
using guitest::Control;
using guitest::MakeActive;
using guitest::Type;

using model::PromptAnswer;

// The print dialog (or the one named) once it is the active modal window.
void OnModal(std::function<void(QDialog*)> f, const QString& name = QStringLiteral("dialog179"))
{
    // Waits for the modal window with this object name. The print dialog's name is the default.
    guitest::OnNamedModal(std::move(f), name);
}

// The screen as it is now, as print-<name>.png (see guitest::Shot).
void Shot(const QString& name) { guitest::Shot("print-" + name); }

// The dialogs use both spin boxes and line edits as number fields, so the text is read from either
// one. Any other widget, or null, gives an empty string.
QString FieldText(QWidget* w)
{
    if (auto* box = qobject_cast<QAbstractSpinBox*>(w))
        return box->text();
    auto* edit = qobject_cast<QLineEdit*>(w);
    return edit ? edit->text() : QString();
}

using testpdf::DrawnImage;
using testpdf::ImagesPerPage;

} // namespace

// Every slot prints the same three-page album, which initTestCase saves and opens in the main
// frame. m_prompt records questions and messages and answers them from its queue. prt() is the
// folder the page files go to, and stored() reads the INI back.
class PrintTest : public QObject {
    Q_OBJECT
public:
    PrintTest(model::CPolicyPrompt& prompt, const QString& dir, const QString& ini)
        : m_prompt(prompt)
        , m_dir(dir)
        , m_ini(ini)
    {}

private:
    model::CPolicyPrompt& m_prompt;
    QString m_dir;
    QString m_ini;
    // Set once in initTestCase from the saved document's folder. prt(), printed() and the TempPrt
    // checks all build on it.
    QString m_project;
    CMainFrame* frame() { return CVelanzaApp::Get()->m_pMainFrame; }
    treeNode::CVelanzaTreeNode* album() { return frame()->Flows().Album(); }
    QDir prt() { return QDir(m_project + "/prt"); }
    // Hidden files are listed too, so a leftover partial or temporary file in prt would show up.
    // Sorting by name makes the lists comparable with the expected QStringLists.
    QStringList printed() { return prt().entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    QVariant stored(const QString& key) { return QSettings(m_ini, QSettings::IniFormat).value(key); }
    QString lastMessage()
    {
        // Gives an empty string when nothing has been shown, so startsWith checks fail plainly
        // instead of indexing an empty list.
        return m_prompt.Shown().empty() ? QString() : QString::fromStdString(m_prompt.Shown().back().text);
    }

    // Opens File and chooses "Stam&pa..." by its key, as a user at the keyboard would.
    void chooseProjectPrint()
    {
        // Alt+F opens the File menu. The popup appears through the event loop, hence QTRY. P then
        // picks the item with that mnemonic.
        QTest::keyClick(frame(), Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        QCOMPARE(qobject_cast<QMenu*>(QApplication::activePopupWidget())->title(), QString("&File"));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_P);
    }

    // Clicks "Esporta PDF..." in the File menu with the mouse.
    void chooseExportPdf()
    {
        QTest::keyClick(frame(), Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QAction* exportPdf = frame()->Action(app::ID_EXPORT_PDF);
        // The action must be both in the open menu and enabled; otherwise the click on its
        // rectangle would do nothing.
        QVERIFY(menu->actions().contains(exportPdf));
        QVERIFY(exportPdf->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(exportPdf).center());
    }

    QStringList pdfFolders()
    {
        // The export's temporary folders in the system temp dir. Listing them before and after a
        // test shows whether any were left behind.
        return QDir::temp().entryList({"orlimba-pdf-*"}, QDir::Dirs | QDir::Hidden, QDir::Name);
    }

private slots:
    // Builds a 60 x 40 mm, three-page project with a different background colour per page, saves
    // it, closes it, and reopens it through the frame. The print tests therefore work on a saved
    // project with its own folder.
    void initTestCase()
    {
        QVERIFY(CVelanzaApp::Get()->InitInstance(false));
        frame()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame()));
        // A 60 x 40 mm album of three pages, each of its own colour.
        auto doc = model::CVelanzaDoc::CreateEmpty("Stampa", m_dir.toStdString(), 60, 40,
                                                   CVelanzaApp::Get()->m_cryptoEngine);
        QVERIFY(doc);
        // The first page comes from AddPageWhenEmpty and the next two from NewPage, giving the
        // three that PageCount checks below.
        QVERIFY(doc->AddPageWhenEmpty());
        QVERIFY(doc->Root().NewPage());
        QVERIFY(doc->Root().NewPage());
        const float colours[3][3] = {{0.2f, 0.4f, 1.0f}, {0.2f, 0.8f, 0.3f}, {1.0f, 0.9f, 0.2f}};
        for (int i = 0; i < 3; ++i) {
            treeNode::CPaginaTreeNode* page = doc->Root().Page(i);
            auto background = std::make_unique<treeNode::CSfondoTreeNode>(page);
            background->red = colours[i][0];
            background->green = colours[i][1];
            background->blue = colours[i][2];
            // The page takes over the background through the move; the local unique_ptr is empty
            // afterwards.
            page->SetBackground(std::move(background));
        }
        std::string error;
        QVERIFY2(doc->SaveProject(&error), error.c_str());
        m_project = QString::fromStdString(doc->ProjectFolder());
        // The document is closed before the frame opens the same folder from disk.
        model::CVelanzaDoc::CloseProject(doc);
        QVERIFY(frame()->OpenProjectAtStart(m_project));
        QCOMPARE(album()->PageCount(), 3);
    }

    void init()
    {
        m_prompt = model::CPolicyPrompt(PromptAnswer::Cancel);
        QFile::remove(m_ini);
        // Emptying prt means printed() sees only this test's files.
        prt().removeRecursively();
        // Index 1 is the second page, so "Corrente" always prints pag02.
        album()->GoToPage(1);
        // Two tests lower the back buffer limit to get many small tiles, so it is put back to 4096
        // each time.
        SetPrintBackBufferLimit(4096);
        frame()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame()));
    }

    // Each row gives the range choice, the From and To text, the files expected in prt, and the
    // confirmation question. In the last two rows the question's count and the files differ: 3 to
    // 2 asks about 0 pages but writes pages 2 and 3; 9 to empty asks about -1 and writes all
    // three.
    void theRangeGivesExactlyThoseFiles_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("asked");
        // Each file is named by a two-digit page number and the page size in mm.
        const QString n1 = "pag01 (60,40).jpg", n2 = "pag02 (60,40).jpg", n3 = "pag03 (60,40).jpg";
        QTest::newRow("Tutte") << int(CMPrintDialog::IDC_ALL) << ""
                               << "" << QStringList{n1, n2, n3} << "Procedere con la stampa di 3 pagine";
        QTest::newRow("Corrente") << int(CMPrintDialog::IDC_CURRENT) << ""
                                  << "" << QStringList{n2} << "Procedere con la stampa di 1 pagine";
        QTest::newRow("Da 3 a 2") << int(CMPrintDialog::IDC_RANGE) << "3"
                                  << "2" << QStringList{n2, n3} << "Procedere con la stampa di 0 pagine";
        QTest::newRow("Da 9 a vuoto") << int(CMPrintDialog::IDC_RANGE) << "9"
                                      << "" << QStringList{n1, n2, n3} << "Procedere con la stampa di -1 pagine";
    }

    void theRangeGivesExactlyThoseFiles()
    {
        QFETCH(int, choice);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, files);
        QFETCH(QString, asked);
        // Yes answers the confirmation question, so the job runs.
        m_prompt.QueueAnswer(PromptAnswer::Yes);
        bool ran = false;
        OnModal([&](QDialog* dlg) {
            QVERIFY(dlg);
            QCOMPARE(dlg->windowTitle(), QString("Stampa progetto"));
            // From is disabled until the range choice is clicked.
            QVERIFY(!Control(dlg, CMPrintDialog::IDC_FROM)->isEnabled());
            Click(Control(dlg, choice));
            if (choice == CMPrintDialog::IDC_RANGE) {
                QVERIFY(Control(dlg, CMPrintDialog::IDC_FROM)->isEnabled());
                Type(Control(dlg, CMPrintDialog::IDC_FROM), from);
                Type(Control(dlg, CMPrintDialog::IDC_TO), to);
            }
            Shot(QString("dialog-%1").arg(choice));
            // 100 dpi sets the image sizes checked below.
            Type(Control(dlg, CMPrintDialog::IDC_RESOLUTION), "100");
            Click(Control(dlg, 1));
            ran = true;
        });
        chooseProjectPrint();
        QTRY_VERIFY(ran);
        // Exactly one question is asked before printing.
        QCOMPARE(m_prompt.Asked().size(), size_t(1));
        QCOMPARE(QString::fromStdString(m_prompt.Asked()[0].text), asked);
        QCOMPARE(printed(), files);
        // 60 x 40 mm at 100 dpi.
        for (const QString& f : files) {
            const QImage page(prt().filePath(f));
            // At 100 dpi, 60 mm is 236.2 pixels and 40 mm is 157.5; the fractions are dropped. 100
            // dpi is 100 / 0.0254 ≈ 3937 dots per metre.
            QCOMPARE(page.size(), QSize(236, 157));
            QCOMPARE(page.dotsPerMeterX(), 3937);
        }
        QVERIFY2(lastMessage().startsWith(QString("Stampa completata: %1 file di pagina scritti in").arg(files.size())),
                 qPrintable(lastMessage()));
        QVERIFY(lastMessage().contains(QDir::toNativeSeparators(prt().path())));
        // OK stores the resolution it used.
        QCOMPARE(stored("Program Settings/PrintCurrResolution").toInt(), 100);
    }

    // Preview prints the current page with a mark across it and asks nothing. At 120 dpi the page
    // is 283.5 x 189.0 pixels, kept as 283 x 188.
    void previewPrintsTheMarkWithoutAsking()
    {
        bool ran = false;
        OnModal([&](QDialog* dlg) {
            QVERIFY(dlg);
            Click(Control(dlg, CMPrintDialog::IDC_CURRENT));
            Type(Control(dlg, CMPrintDialog::IDC_RESOLUTION), "120");
            Type(Control(dlg, CMPrintDialog::IDC_ANTIALIASING), "2");
            Click(Control(dlg, CMPrintDialog::IDC_PREVIEW));
            ran = true;
        });
        QVERIFY(frame()->RunCommand(app::ID_PROJECT_PRINT));
        QVERIFY(ran);
        QVERIFY(m_prompt.Asked().empty());
        QCOMPARE(printed(), QStringList{"pag02 (60,40).jpg"});
        const QImage page(prt().filePath("pag02 (60,40).jpg"));
        QCOMPARE(page.size(), QSize(283, 188));
        // Red letters across the middle of the green page, the corners untouched.
        int red = 0;
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, page.height() / 2);
            red += c.red() > 200 && c.green() < 90 && c.blue() < 90;
        }
        QVERIFY2(red > 8, qPrintable(QString::number(red)));
        const QColor corner = page.pixelColor(3, 3);
        // The corner keeps the second page's colour (0.2, 0.8, 0.3): green is 0.8 × 255 = 204 and
        // red is 51, under 70.
        QVERIFY(qAbs(corner.green() - 204) < 12 && corner.red() < 70);
        // Preview also stores both its resolution and its antialiasing.
        QCOMPARE(stored("Program Settings/PrintCurrResolution").toInt(), 120);
        QCOMPARE(stored("Program Settings/PrintMultisampling").toInt(), 2);
    }

    // Each row gives the field, the text typed, the message shown on Enter, and the text after Tab
    // leaves the field. A number past a limit becomes that limit: 5000 becomes 1000, 0 becomes 1,
    // 9 becomes 8. Empty text goes back to 300, the value the field held before.
    void numbersOutOfTheirLimitsAreRefused_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("afterLeaving");
        QTest::newRow("resolution 5000") << int(CMPrintDialog::IDC_RESOLUTION) << "5000"
                                         << "Immettere un numero intero compreso tra 1 e 1000."
                                         << "1000";
        QTest::newRow("resolution 0") << int(CMPrintDialog::IDC_RESOLUTION) << "0"
                                      << "Immettere un numero intero compreso tra 1 e 1000."
                                      << "1";
        QTest::newRow("resolution empty") << int(CMPrintDialog::IDC_RESOLUTION) << ""
                                          << "Immettere un numero intero."
                                          << "300";
        QTest::newRow("antialiasing 9") << int(CMPrintDialog::IDC_ANTIALIASING) << "9"
                                        << "Immettere un numero intero compreso tra 1 e 8."
                                        << "8";
    }

    void numbersOutOfTheirLimitsAreRefused()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, afterLeaving);
        bool ran = false;
        OnModal([&](QDialog* dlg) {
            QVERIFY(dlg);
            QWidget* box = Control(dlg, field);
            // Enter in the field is OK of the dialog: refused, said, the field focused.
            Type(box, typed);
            // Return in a number field triggers the dialog's OK. The dialog stays open and shows
            // one message, and no question is asked.
            QTest::keyClick(box, Qt::Key_Return);
            QVERIFY(dlg->isVisible());
            Shot(QString("refused-%1").arg(field));
            QCOMPARE(m_prompt.Shown().size(), size_t(1));
            QCOMPARE(QString::fromStdString(m_prompt.Shown()[0].text), message);
            QVERIFY(m_prompt.Asked().empty());
            // With a spin box, the focus can sit in its inner line edit, hence the ancestor check.
            QVERIFY(dlg->focusWidget() == box || box->isAncestorOf(dlg->focusWidget()));
            // Leaving the field puts it within its limits (empty: the last value).
            MakeActive(dlg);
            Type(box, typed);
            QVERIFY(box->hasFocus());
            QTest::keyClick(box, Qt::Key_Tab);
            QVERIFY(!box->hasFocus());
            QCOMPARE(FieldText(box), afterLeaving);
            // The arrows stay within the limits too.
            QTest::keyClick(box, Qt::Key_Up);
            // Up from the clamped value must not pass the maximum: 1000 for resolution, 8 for
            // antialiasing.
            QVERIFY(FieldText(box).toInt() <= (field == CMPrintDialog::IDC_RESOLUTION ? 1000 : 8));
            // Control 2 cancels. Nothing is printed, and the INI, removed in init, gets no
            // resolution.
            Click(Control(dlg, 2));
            ran = true;
        });
        QVERIFY(frame()->RunCommand(app::ID_PROJECT_PRINT));
        QVERIFY(ran);
        QVERIFY(printed().isEmpty());
        QVERIFY(!stored("Program Settings/PrintCurrResolution").isValid());
    }

    // The first OK is answered No, and the dialog stays open. The second OK is answered Cancel,
    // and the dialog closes without printing. That makes two questions, no message and no files.
    void noReturnsToTheDialogAndCancelClosesIt()
    {
        m_prompt.QueueAnswer(PromptAnswer::No);
        m_prompt.QueueAnswer(PromptAnswer::Cancel);
        bool ran = false;
        OnModal([&](QDialog* dlg) {
            QVERIFY(dlg);
            Type(Control(dlg, CMPrintDialog::IDC_RESOLUTION), "50");
            Click(Control(dlg, 1));
            QVERIFY(dlg->isVisible());
            Click(Control(dlg, 1));
            QVERIFY(!dlg->isVisible());
            ran = true;
        });
        QVERIFY(frame()->RunCommand(app::ID_PROJECT_PRINT));
        QVERIFY(ran);
        QCOMPARE(m_prompt.Asked().size(), size_t(2));
        QVERIFY(m_prompt.Shown().empty());
        QVERIFY(printed().isEmpty());
    }

    void stopEndsTheJobAndSaysSo()
    {
        // Small tiles: hundreds of rows, so the job is still at work when
        // the first tile is reported.
        SetPrintBackBufferLimit(24);
        m_prompt.QueueAnswer(PromptAnswer::Yes);
        bool stopped = false;
        int tilesWhenStopped = 0, tilesTotal = 0;
        // RunCommand blocks for the whole job, so a 5 ms timer watches for the progress window as
        // the active modal widget.
        QTimer watch;
        watch.setInterval(5);
        connect(&watch, &QTimer::timeout, [&] {
            auto* wait = qobject_cast<CMPrintWaitDialog*>(QApplication::activeModalWidget());
            auto* bar = wait ? qobject_cast<QProgressBar*>(wait->Control(CMPrintWaitDialog::IDC_PROGRESS)) : nullptr;
            // Acts once, and only after at least one tile has been reported.
            if (stopped || !bar || bar->value() < 1)
                return;
            QCOMPARE(wait->windowTitle(), QString("Stampa in corso"));
            Shot("progress");
            tilesWhenStopped = bar->value();
            // The bar's maximum is one step past the tile count, as the check against 3 × 30 × 20
            // below relies on.
            tilesTotal = bar->maximum() - 1;
            Click(wait->Control(CMPrintWaitDialog::IDC_STOP));
            stopped = true;
        });
        watch.start();
        OnModal([&](QDialog* dlg) {
            QVERIFY(dlg);
            Type(Control(dlg, CMPrintDialog::IDC_RESOLUTION), "300");
            Click(Control(dlg, 1));
        });
        QVERIFY(frame()->RunCommand(app::ID_PROJECT_PRINT));
        watch.stop();
        QVERIFY(stopped);
        QVERIFY2(lastMessage().startsWith("Stampa interrotta."), qPrintable(lastMessage()));
        // The stop message says nothing about a page left unprinted.
        QVERIFY(!lastMessage().contains("non stampata"));
        // 3 pages of 708 x 472 in tiles of at most 24 pixels.
        QCOMPARE(tilesTotal, 3 * 30 * 20);
        QVERIFY(tilesWhenStopped < tilesTotal);
        // Only whole pages are left, and no unfinished file.
        const QStringList files = printed();
        // Fewer than three files exist, and each one has full size, so a page that was cut off
        // leaves no file.
        QVERIFY(files.size() < 3);
        for (const QString& f : files) {
            QVERIFY2(f.startsWith("pag0") && f.endsWith(" (60,40).jpg"), qPrintable(f));
            QCOMPARE(QImage(prt().filePath(f)).size(), QSize(708, 472));
        }
        // The page view draws again.
        if (frame()->PageControl())
            QVERIFY(!frame()->PageControl()->GLWidget()->IsBusy());
    }

    // Each row gives the page count, the pages per album (0 in the single-album rows), and the
    // expected front and back sides. A side's top and bottom slots are separated by a slash, with
    // sides separated by spaces.
    void sheetsPlan_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("perAlbum");
        QTest::addColumn<QString>("front");
        QTest::addColumn<QString>("back");
        // Sides as "top/bottom" page indices, "-" for a white half.
        QTest::newRow("one page") << 1 << 0 << "0/-"
                                  << "-/-";
        QTest::newRow("three pages: the last one's left half ends the back") << 3 << 0 << "0/1"
                                                                             << "1/2";
        QTest::newRow("five pages: four sides, no white sheet") << 5 << 0 << "0/1 2/3"
                                                                << "1/2 3/4";
        QTest::newRow("even count: a white half on the back") << 4 << 0 << "0/1 2/3"
                                                              << "1/2 3/-";
        QTest::newRow("albums of 4") << 6 << 4 << "0/1 2/3 4/5"
                                     << "1/2 3/- 5/-";
        QTest::newRow("albums of 3") << 6 << 3 << "0/1 3/4"
                                     << "1/2 4/5";
        QTest::newRow("albums of 2, one page left") << 5 << 2 << "0/1 2/3 4/-"
                                                    << "1/- 3/- -/-";
    }

    void sheetsPlan()
    {
        QFETCH(int, pages);
        QFETCH(int, perAlbum);
        QFETCH(QString, front);
        QFETCH(QString, back);
        // Formats sides the way the rows write them. A negative index stands for a white half and
        // prints as "-".
        const auto text = [](const std::vector<render::SSheetSide>& sides) {
            QStringList out;
            const auto n = [](int i) { return i < 0 ? QString("-") : QString::number(i); };
            for (const render::SSheetSide& s : sides)
                out << n(s.top) + "/" + n(s.bottom);
            return out.join(' ');
        };
        // PlanSheets is checked on its own, without any window or printer.
        const render::SSheetPlan plan = render::PlanSheets(pages, perAlbum);
        QCOMPARE(text(plan.front), front);
        QCOMPARE(text(plan.back), back);
    }

    void sheetsOnAPdfPrinter_data()
    {
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("halves"); // images on each PDF page: the fronts, then the backs
        QTest::newRow("three pages: one sheet, both sides full") << 3 << "2 2";
        QTest::newRow("two pages: white bottom on the back") << 2 << "2 1";
    }

    void sheetsOnAPdfPrinter()
    {
        QFETCH(int, last);
        QFETCH(QString, halves);
        const QStringList expected = halves.split(' ');
        // The first half of the expected counts are fronts and the second half backs, so half the
        // entries is the number of sheets.
        const int sheets = int(expected.size()) / 2;
        const QString out = m_dir + "/fogli.pdf";
        QFile::remove(out);
        // The PDF printer is set to A4 at 300 dpi, so positions below are compared in units of
        // 300/25.4 per mm.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setResolution(300);
        // Ok answers the question to reload the sheets between the fronts and the backs.
        m_prompt.QueueAnswer(PromptAnswer::Ok); // sheets reloaded
        // Pages 1 to last at 100 dpi, with a 20 mm top margin and a 15 mm gutter.
        SSheetJob job;
        job.firstPage = 1;
        job.lastPage = last;
        job.dpi = 100;
        job.topMm = 20;
        job.gutterMm = 15;
        QVERIFY(PrintAlbumSheets(*frame(), printer, job));
        QCOMPARE(m_prompt.Asked().size(), size_t(1));
        QCOMPARE(QString::fromStdString(m_prompt.Asked()[0].text),
                 QString("Ricaricare i fogli per la stampa sul retro e premere ok"));
        QVERIFY2(m_prompt.Shown().empty(), qPrintable(lastMessage()));
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Reads back each image drawn on each PDF page, with its position and size.
        const QList<QList<DrawnImage>> pages = ImagesPerPage(file.readAll());
        // Fronts, then backs.
        QCOMPARE(pages.size(), 2 * sheets);
        // One mm is about 11.81 units, so the A4 paper is about 2480 x 3508.
        const double perMm = 300 / 25.4, paperWidth = 210 * perMm, paperHeight = 297 * perMm;
        for (int p = 0; p < pages.size(); ++p) {
            const bool front = p < sheets;
            QCOMPARE(QString::number(pages[p].size()), expected[p]);
            for (int i = 0; i < pages[p].size(); ++i) {
                const DrawnImage& d = pages[p][i];
                // Half the 60 x 40 mm page, 20 mm down (the bottom half half the paper lower),
                // 15 mm from the left edge on the front, from the right edge on the back.
                QVERIFY2(qAbs(d.width - 30 * perMm) < 2 && qAbs(d.height - 40 * perMm) < 2,
                         qPrintable(QString::number(d.width)));
                // Image i on a side sits 20 mm from the top, plus half the paper height for the
                // bottom half.
                QVERIFY(qAbs(d.top - (20 * perMm + i * paperHeight / 2)) < 2);
                // On the back the gutter is measured from the right edge: 210 − 30 − 15 = 165 mm
                // from the left.
                const double x = front ? 15 * perMm : paperWidth - 30 * perMm - 15 * perMm;
                QVERIFY2(qAbs(d.x - x) < 2, qPrintable(QString("page %1: x %2, want %3").arg(p).arg(d.x).arg(x)));
            }
        }
        // The private folder of the pages is gone.
        QCOMPARE(QDir(m_project).entryList({"TempPrt*"}, QDir::Dirs | QDir::Hidden), QStringList());
    }

    // The settings are written before the dialog is built, and the dialog's sheet fields show
    // them.
    void printerDialogShowsTheSheetSettings()
    {
        app::Settings settings;
        settings.SetTopMargin(12);
        settings.SetGutter(7);
        settings.SetPrintResolution(240);
        settings.SetMultiAlbum(1);
        settings.SetMultiAlbumPages(20);
        QPrinter printer(QPrinter::HighResolution);
        CMyPrintDialog dlg(&printer, 3, frame());
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.SheetTab()->windowTitle(), QString("Stampa"));
        QCOMPARE(FieldText(dlg.Control(CMyPrintDialog::IDC_TOP)), QString("12"));
        QCOMPARE(FieldText(dlg.Control(CMyPrintDialog::IDC_GUTTER)), QString("7"));
        QCOMPARE(FieldText(dlg.Control(CMyPrintDialog::IDC_LEFT)), QString("0"));
        QCOMPARE(FieldText(dlg.Control(CMyPrintDialog::IDC_RESOLUTION)), QString("240"));
        QCOMPARE(FieldText(dlg.Control(CMyPrintDialog::IDC_MULTI_ALBUM_PAGES)), QString("20"));
        // Multi Album is ticked (SetMultiAlbum(1)), so its page count field is enabled.
        QVERIFY(dlg.Control(CMyPrintDialog::IDC_MULTI_ALBUM_PAGES)->isEnabled());
        // Printing to a file is not offered (the PDF has its own command).
        QVERIFY(!dlg.testOption(QAbstractPrintDialog::PrintToFile));
        Shot("printer-dialog");
        dlg.reject();
    }

    void printerDialogOkStoresTheSheetSettings_data()
    {
        // Typed into Sinistro, Destro, Alto, Basso, Rilegatura, Risoluzione and the
        // pages of "Album multipli ogni" (whose box is clicked once: ticked before, so
        // unticked); then stored: those seven and "Multi Album".
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("leave");
        QTest::addColumn<QString>("stored");
        // These are the values set at the start of the test function, in the stored order, ending
        // with Multi Album ticked.
        const QString old = "1 2 12 4 7 240 20 1";
        QTest::newRow("Print stores what was typed") << "5 6 25 8 12 150 30"
                                                     << "print"
                                                     << "5 6 25 8 12 150 30 0";
        // The second row shows the limits: top 250 is capped at 100, the empty bottom keeps 4, and
        // resolution 5 is raised to 10.
        QTest::newRow("Print puts the numbers within their limits") << "0 100 250 - 12 5 30"
                                                                    << "print"
                                                                    << "0 100 100 4 12 10 30 0";
        QTest::newRow("Enter in a field is Print") << "9 0 30 0 3 600 8"
                                                   << "enter"
                                                   << "9 0 30 0 3 600 8 0";
        QTest::newRow("Cancel keeps the old values") << "5 6 25 8 12 150 30"
                                                     << "cancel" << old;
    }

    // Through "Stampa Immediata...": the "Stampa" tab reached with the mouse, its
    // fields typed into, the dialog left with its own buttons. There is no print
    // queue in the test (the print system is pointed at a server that does not
    // exist), so after Print the job stops at once with its message.
    void printerDialogOkStoresTheSheetSettings()
    {
        QFETCH(QString, typed);
        QFETCH(QString, leave);
        QFETCH(QString, stored);
        app::Settings settings;
        settings.SetLeftMargin(1);
        settings.SetRightMargin(2);
        settings.SetTopMargin(12);
        settings.SetBottomMargin(4);
        settings.SetGutter(7);
        settings.SetPrintResolution(240);
        settings.SetMultiAlbumPages(20);
        settings.SetMultiAlbum(1);
        const QStringList values = typed.split(' ');
        bool reached = false;
        OnModal(
                [&](QDialog* d) {
                    auto* dlg = qobject_cast<CMyPrintDialog*>(d);
                    QVERIFY(dlg);
                    auto* buttons = dlg->findChild<QDialogButtonBox*>();
                    QVERIFY(buttons);
                    // The button whose text contains "Opzioni" reveals the tabs, which are hidden
                    // until then.
                    QPushButton* more = nullptr;
                    for (QAbstractButton* b : buttons->buttons())
                        if (b->text().contains("Opzioni"))
                            more = qobject_cast<QPushButton*>(b);
                    Click(more);
                    auto* tabs = dlg->findChild<QTabWidget*>("tabs");
                    QVERIFY(tabs);
                    QTRY_VERIFY(tabs->isVisible());
                    // Clicks the centre of the tab's rectangle and waits until that tab is
                    // current.
                    const auto openTab = [tabs](QWidget* page) {
                        const int index = tabs->indexOf(page);
                        QVERIFY(index >= 0);
                        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
                        QTRY_COMPARE(tabs->currentIndex(), index);
                    };
                    openTab(dlg->SheetTab());
                    const int fields[] = {CMyPrintDialog::IDC_LEFT,
                                          CMyPrintDialog::IDC_RIGHT,
                                          CMyPrintDialog::IDC_TOP,
                                          CMyPrintDialog::IDC_BOTTOM,
                                          CMyPrintDialog::IDC_GUTTER,
                                          CMyPrintDialog::IDC_RESOLUTION,
                                          CMyPrintDialog::IDC_MULTI_ALBUM_PAGES};
                    for (int i = 0; i < 7; ++i) {
                        QWidget* field = dlg->Control(fields[i]);
                        Click(field);
                        // "-" in the row means the field is left empty.
                        Type(field, values[i] == "-" ? QString() : values[i]);
                    }
                    // Multi Album was ticked, so one click unticks it. This disables its page
                    // field and leads to the 0 stored at the end.
                    Click(dlg->Control(CMyPrintDialog::IDC_MULTI_ALBUM));
                    QVERIFY(!dlg->Control(CMyPrintDialog::IDC_MULTI_ALBUM_PAGES)->isEnabled());
                    reached = true;
                    // Return in the gutter field acts as the Print button.
                    if (leave == "enter")
                        QTest::keyClick(dlg->Control(CMyPrintDialog::IDC_GUTTER), Qt::Key_Return);
                    else
                        Click(buttons->button(leave == "print" ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel));
                },
                "dialog1538");
        // RunCommand returns only after the dialog, and any job it starts, are over.
        QVERIFY(frame()->RunCommand(app::ID_FILE_PRINT_DIRECT));
        QVERIFY(reached);
        // A fresh Settings object reads back what the dialog stored.
        const app::Settings after;
        const QStringList now = {QString::number(after.LeftMargin()),      QString::number(after.RightMargin()),
                                 QString::number(after.TopMargin()),       QString::number(after.BottomMargin()),
                                 QString::number(after.Gutter()),          QString::number(after.PrintResolution()),
                                 QString::number(after.MultiAlbumPages()), QString::number(after.MultiAlbum())};
        QCOMPARE(now.join(' '), stored);
        // Print and Enter both reach the job. The job finds no printer because CUPS_SERVER points
        // at a socket that does not exist.
        if (leave != "cancel")
            QCOMPARE(lastMessage(), QString("Nessuna stampante disponibile: per stampare i fogli dell'album "
                                            "installare una stampante."));
        else
            QVERIFY2(m_prompt.Shown().empty(), qPrintable(lastMessage()));
        // Nothing was rendered.
        QCOMPARE(QDir(m_project).entryList({"TempPrt*"}, QDir::Dirs | QDir::Hidden), QStringList());
    }

    void exportPdfHoldsEveryPageAtItsSize()
    {
        // A 60 dpi resolution is stored first.
        app::Settings().SetPrintCurrResolution(60);
        const QStringList foldersBefore = pdfFolders();
        // Picked without its extension: ".pdf" is added.
        m_prompt.QueuePath((m_dir + "/album esportato").toStdString());
        chooseExportPdf();
        // The menu click returns before the export ends, so the test waits for its message.
        QTRY_VERIFY(!m_prompt.Shown().empty());
        QVERIFY2(lastMessage().startsWith("PDF scritto: " + m_dir + "/album esportato.pdf"), qPrintable(lastMessage()));
        QFile pdf(m_dir + "/album esportato.pdf");
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        QVERIFY(bytes.startsWith("%PDF-"));
        // One page per album page, each 60 x 40 mm in points, each a JPEG.
        QRegularExpression box(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])");
        int pages = 0;
        for (auto it = box.globalMatch(QString::fromLatin1(bytes)); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            QVERIFY(qAbs(m.captured(1).toDouble() - 60 * 72 / 25.4) < 0.5);
            QVERIFY(qAbs(m.captured(2).toDouble() - 40 * 72 / 25.4) < 0.5);
            ++pages;
        }
        QCOMPARE(pages, 3);
        // The PDF holds three JPEG-encoded streams, one per page.
        QCOMPARE(bytes.count("/DCTDecode"), 3);
        // The lab's folder is not touched, and the pages' private folder is gone.
        QVERIFY(!prt().exists());
        QCOMPARE(pdfFolders(), foldersBefore);
    }

    void stoppedExportWritesNoPdf()
    {
        // Small tiles at 300 dpi keep the export running long enough for the timer to catch its
        // progress window.
        SetPrintBackBufferLimit(24);
        app::Settings().SetPrintCurrResolution(300);
        const QStringList foldersBefore = pdfFolders();
        m_prompt.QueuePath((m_dir + "/fermato.pdf").toStdString());
        bool stopped = false;
        QTimer watch;
        watch.setInterval(5);
        connect(&watch, &QTimer::timeout, [&] {
            auto* wait = qobject_cast<CMPrintWaitDialog*>(QApplication::activeModalWidget());
            auto* bar = wait ? qobject_cast<QProgressBar*>(wait->Control(CMPrintWaitDialog::IDC_PROGRESS)) : nullptr;
            if (stopped || !bar || bar->value() < 1)
                return;
            // Escape in the progress window is "Interrompi".
            QTest::keyClick(wait, Qt::Key_Escape);
            stopped = true;
        });
        watch.start();
        QVERIFY(frame()->RunCommand(app::ID_EXPORT_PDF));
        watch.stop();
        QVERIFY(stopped);
        QCOMPARE(lastMessage(), QString("Esportazione interrotta: nessun PDF scritto."));
        // After the stop, no PDF exists and the temp folder list matches the one taken before.
        QVERIFY(!QFile::exists(m_dir + "/fermato.pdf"));
        QCOMPARE(pdfFolders(), foldersBefore);
    }
};

int main(int argc, char** argv)
{
    // No print queue, whatever the machine has: the printer tests never reach a real printer.
    qputenv("CUPS_SERVER", "/nonexistent/orlimba-test/cups.sock");
    // The environment supplies the prompt, scratch folder and INI path that the test object works
    // with.
    guitest::Environment env(argc, argv);
    PrintTest test(env.prompt, env.folder, env.ini);
    return QTest::qExec(&test, argc, argv);
}

#include "test_print.moc"
