// The project data page in its web view: the shipped order form reads the
// project's variables and writes what the user typed (dates day-first); the
// saved project holds it; a confirmed form is a step of undo. A page at
// another address, reached from the form or framed inside it, gets no
// scripting object and cannot reach the program. Escape and closing the
// window always cancel; a page that cannot be opened shows the program's own
// message; the page cannot make the dialog larger than the screen.
#include "app/core/CommandTable.h"
#include "app/core/DataScript.h"
#include "app/core/Settings.h"
#include "app/gui/DatiVelanzaDlg.h"
#include "app/gui/MainFrame.h"
#include "app/gui/VelanzaApp.h"
#include "model/Nodes.h"
#include "model/UserPrompt.h"
#include "model/VelanzaDoc.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"
#include "tests/common/TempFolder.h"
#include "tests/gui/GuiTest.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <fstream>

namespace {

using model::PromptAnswer;
using Vars = std::vector<std::pair<std::string, std::string>>;

// Runs a script in the page and waits for its result.
QVariant Js(QWebEnginePage* page, const QString& code)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(code, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    QElapsedTimer waited;
    waited.start();
    while (!done && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done ? result : QVariant(QStringLiteral("<no answer>"));
}

void WriteFile(const QString& path, const QString& text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

} // namespace

class DataPageTest : public QObject {
    Q_OBJECT
public:
    DataPageTest(model::CPolicyPrompt& prompt, const QString& dir)
        : m_prompt(prompt)
        , m_dir(dir)
    {}

private:
    model::CPolicyPrompt& m_prompt;
    QString m_dir;
    QString m_project;
    int m_run = 0;
    int m_marks = 0;

    CMainFrame* frame() { return CVelanzaApp::Get()->m_pMainFrame; }
    treeNode::CVelanzaTreeNode* album() { return frame()->Flows().Album(); }
    Vars Stored() { return app::DataVariables(*album()->Data()); }

    void OpenProject(const Vars& vars)
    {
        std::unique_ptr<model::CVelanzaDoc> doc = model::CVelanzaDoc::CreateEmpty(
                "Album " + std::to_string(++m_run), m_dir.toStdString(), 300, 300, CVelanzaApp::Get()->m_cryptoEngine);
        QVERIFY(doc);
        for (const auto& [name, value] : vars)
            doc->Root().Data()->AddChild(
                    std::make_unique<treeNode::CVariabileTreeNode>(doc->Root().Data(), name, value));
        QVERIFY(doc->SaveProject());
        m_project = QString::fromStdString(doc->ProjectFolder());
        doc.reset();
        QVERIFY(frame()->OpenProjectAtStart(m_project));
        QVERIFY(album());
    }

    // Starts a dialog on address, bound to the open project, and waits for
    // its page (only a page that loaded, unless anyPage).
    std::unique_ptr<CDatiVelanzaDlg> Start(const QUrl& address, app::CIDispatchIEExt& script, bool anyPage = false)
    {
        auto dlg = std::make_unique<CDatiVelanzaDlg>(frame());
        dlg->SetAddress(address);
        script.BindDataNode(album()->Data(), album());
        dlg->SetScriptObject(&script);
        QSignalSpy loaded(dlg->View(), &QWebEngineView::loadFinished);
        dlg->Start();
        if (!loaded.wait(60000) || (!anyPage && !loaded.first().at(0).toBool()))
            return nullptr;
        return dlg;
    }

    // Waits until every call the data page sent before now has reached the
    // program: the page writes a marker, which travels behind them.
    bool Settle(QWebEnginePage* page, const app::CIDispatchIEExt& script)
    {
        const QString mark = QString::number(++m_marks);
        Js(page, QStringLiteral("window.external.VELZ_SetParam('~', '%1')").arg(mark));
        QElapsedTimer waited;
        waited.start();
        while (script.VELZ_GetParam(QStringLiteral("~")).toString() != mark && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return script.VELZ_GetParam(QStringLiteral("~")).toString() == mark;
    }

    // Types into the page's focused element as the user does.
    void TypeInPage(CDatiVelanzaDlg& dlg, const QString& text)
    {
        dlg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QWidget* input = dlg.View()->focusProxy();
        QVERIFY(input);
        QTest::keyClicks(input, text);
    }

private slots:
    void initTestCase() { QVERIFY(CVelanzaApp::Get()->InitInstance(false)); }

    void init()
    {
        m_prompt.QueueAnswer(PromptAnswer::No);
        QVERIFY(frame()->QueryCloseProject());
        m_prompt = model::CPolicyPrompt(PromptAnswer::Cancel);
    }

    void theOrderFormReadsAndWritesTheProjectVariables()
    {
        OpenProject({{"sposa", "Anna"}, {"sposo", "Marco"}, {"formato", "30x30"}, {"riservata", "  del lab  "}});
        app::CIDispatchIEExt script;
        const QUrl address = QUrl::fromLocalFile(QStringLiteral(ORLIMBA_BINARY_DIR "/html/data.html"));
        std::unique_ptr<CDatiVelanzaDlg> dlg = Start(address, script);
        QVERIFY(dlg);
        QWebEnginePage* page = dlg->Page();
        // Read: the fields show the variables.
        QCOMPARE(Js(page, "document.getElementById('sposa').value").toString(), QString("Anna"));
        QCOMPARE(Js(page, "document.getElementById('formato').value").toString(), QString("30x30"));
        QCOMPARE(Js(page, "document.getElementById('luogo').value").toString(), QString());
        QCOMPARE(Js(page, "window.external.VELZ_GetParam('nessuna') === null").toBool(), true);
        QCOMPARE(Js(page, "typeof qt").toString(), QString("undefined"));

        // Write: typed by the user, then Conferma.
        Js(page, "document.getElementById('luogo').focus()");
        dlg->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
        QWidget* input = dlg->View()->focusProxy();
        QVERIFY(input);
        QTest::keyClicks(input, "Villa Reale");
        QTRY_COMPARE_WITH_TIMEOUT(Js(page, "document.getElementById('luogo').value").toString(), QString("Villa Reale"),
                                  60000);
        // Read back at once, before the program has seen the write.
        QCOMPARE(Js(page, "window.external.VELZ_SetParam('sposo', 'Marco Rossi');"
                          "window.external.VELZ_GetParam('sposo')")
                         .toString(),
                 QString("Marco Rossi"));
        QSignalSpy accepted(dlg.get(), &QDialog::accepted);
        Js(page, "document.getElementById('sposo').value = 'Marco Bianchi';"
                 "document.getElementById('conferma').click()");
        QVERIFY(accepted.count() == 1 || accepted.wait(60000));
        const Vars stored = Stored();
        const auto value = [&](const std::string& name) {
            for (const auto& [n, v] : stored)
                if (n == name)
                    return v;
            return std::string("<missing>");
        };
        QCOMPARE(value("luogo"), std::string("Villa Reale"));
        QCOMPARE(value("sposo"), std::string("Marco Bianchi"));
        QCOMPARE(value("sposa"), std::string("Anna"));
        QCOMPARE(value("riservata"), std::string("del lab")); // not on the form: kept, trimmed
        QVERIFY(std::is_sorted(stored.begin(), stored.end()));
        QVERIFY(frame()->Flows().IsModified());

        // Saved and opened again, the project holds them.
        QVERIFY(frame()->Flows().SaveProject());
        std::unique_ptr<model::CVelanzaDoc> reopened = model::CVelanzaDoc::Open(
                (m_project + "/velanza.vzp").toStdString(), CVelanzaApp::Get()->m_cryptoEngine);
        QVERIFY(reopened);
        QCOMPARE(app::DataVariables(*reopened->Root().Data()), stored);
    }

    void aPageAtAnotherAddressGetsNothing()
    {
        OpenProject({{"sposa", "Anna"}});
        const Vars before = Stored();
        // The form and, beside it, another page it links to: that page looks
        // for the object, for the channel, and tries to confirm through the
        // form's own event.
        const QString form = m_dir + "/form.html";
        const QString other = m_dir + "/other.html";
        WriteFile(form, "<!DOCTYPE html><html><head><title>form</title><script>"
                        "document.title = 'form:' + window.external.VELZ_GetParam('sposa');"
                        "</script></head><body><iframe id='f' srcdoc=\"<script>parent.document.body.dataset.inner ="
                        " typeof window.external.VELZ_GetParam;</script>\"></iframe></body></html>");
        WriteFile(other, "<!DOCTYPE html><html><head><script>"
                         "var r = [typeof (window.external && window.external.VELZ_GetParam), typeof qt];"
                         "document.dispatchEvent(new CustomEvent('orlimba-velz',"
                         " {detail: JSON.stringify({m: 'VELZ_SetParam', a: ['sposa', 'rubato']})}));"
                         "document.dispatchEvent(new CustomEvent('orlimba-velz',"
                         " {detail: JSON.stringify({m: 'VELZ_Confirm', a: []})}));"
                         "document.title = 'other:' + r.join(',');"
                         "</script></head><body>other</body></html>");
        app::CIDispatchIEExt script;
        std::unique_ptr<CDatiVelanzaDlg> dlg = Start(QUrl::fromLocalFile(form), script);
        QVERIFY(dlg);
        QCOMPARE(dlg->Page()->title(), QString("form:Anna"));
        // A frame inside the form is not the form.
        QTRY_COMPARE_WITH_TIMEOUT(Js(dlg->Page(), "document.body.dataset.inner").toString(), QString("undefined"),
                                  60000);

        QSignalSpy loaded(dlg->View(), &QWebEngineView::loadFinished);
        Js(dlg->Page(), "location.href = 'other.html'");
        QVERIFY(loaded.wait(60000));
        QCOMPARE(dlg->Page()->title(), QString("other:undefined,undefined"));
        // Nor does a page written in place under another file name.
        loaded.clear();
        dlg->View()->setHtml("<script>document.title = typeof window.external.VELZ_Confirm;</script>",
                             QUrl::fromLocalFile(m_dir + "/elsewhere.html"));
        QVERIFY(loaded.wait(60000));
        QCOMPARE(dlg->Page()->title(), QString("undefined"));
        // Nothing reached the program: a round trip through the page first.
        QCOMPARE(Js(dlg->Page(), "1 + 1").toInt(), 2);
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->result(), 0);
        QCOMPARE(Stored(), before);
        QCOMPARE(script.VELZ_GetParam("sposa").toString(), QString("Anna"));
        QVERIFY(!frame()->Flows().IsModified());
    }

    // The window's own "Dati" dialog on a form that writes one variable and
    // confirms: CTRL+Z in the window takes the form back, the shortcut of
    // "Ripeti" gives it again, and CTRL+S saves whichever is in place.
    void ctrlZTakesBackAConfirmedFormAndRedoGivesItBack()
    {
        OpenProject({{"sposa", "Anna"}, {"sposo", "Marco"}});
        const QString form = m_dir + "/write.html";
        WriteFile(form, "<!DOCTYPE html><html><body><script>"
                        "window.external.VELZ_SetParam('sposa', 'Beatrice');"
                        "window.external.VELZ_Confirm();"
                        "</script></body></html>");
        QVERIFY(app::Settings().SetString(app::SettingKey::DataUrl, form));
        if (CDatiVelanzaDlg* dlg = frame()->DataDialog())
            dlg->SetAddress(QUrl::fromLocalFile(form));
        const Vars before = {{"sposa", "Anna"}, {"sposo", "Marco"}};
        const Vars after = {{"sposa", "Beatrice"}, {"sposo", "Marco"}};
        QAction* undo = frame()->Action(app::ID_EDIT_UNDO);
        QAction* redo = frame()->Action(app::ID_EDIT_REDO);
        QVERIFY(undo && redo);
        QVERIFY(!redo->shortcut().isEmpty());
        QVERIFY(!undo->isEnabled());

        // The dialog runs modally until the form confirms (closed by force
        // if it never does, so that the test fails instead of waiting).
        QTimer stuck;
        stuck.setSingleShot(true);
        connect(&stuck, &QTimer::timeout, this, [this] {
            if (frame()->DataDialog())
                frame()->DataDialog()->reject();
        });
        stuck.start(60000);
        frame()->Action(app::ID_PROJECT_DATA)->trigger();
        stuck.stop();
        QCOMPARE(Stored(), after);
        QVERIFY(undo->isEnabled());
        QVERIFY(frame()->isWindowModified());

        guitest::MakeActive(frame());
        QVERIFY(frame()->isActiveWindow());
        const auto saved = [this]() -> Vars {
            QTest::keyClick(frame(), Qt::Key_S, Qt::ControlModifier);
            if (frame()->isWindowModified())
                return {{"<not saved>", ""}};
            std::unique_ptr<model::CVelanzaDoc> reopened = model::CVelanzaDoc::Open(
                    (m_project + "/velanza.vzp").toStdString(), CVelanzaApp::Get()->m_cryptoEngine);
            return reopened ? app::DataVariables(*reopened->Root().Data()) : Vars{{"<unreadable>", ""}};
        };
        QCOMPARE(saved(), after);

        QTest::keyClick(frame(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Stored(), before);
        QVERIFY(frame()->isWindowModified());
        QVERIFY(!undo->isEnabled());
        QVERIFY(redo->isEnabled());
        QCOMPARE(saved(), before);

        QTest::keySequence(frame(), redo->shortcut());
        QCOMPARE(Stored(), after);
        QVERIFY(undo->isEnabled());
        QVERIFY(!redo->isEnabled());
        QCOMPARE(saved(), after);
    }

    void thePageResizesTheDialogAndCancelChangesNothing()
    {
        OpenProject({{"sposa", "Anna"}});
        const QString form = m_dir + "/resize.html";
        WriteFile(form, "<!DOCTYPE html><html><body><script>"
                        "window.external.VELZ_SetParam('sposa', 'Beatrice');"
                        "window.external.VELZ_Resize(400, 300);"
                        "</script></body></html>");
        app::CIDispatchIEExt script;
        std::unique_ptr<CDatiVelanzaDlg> dlg = Start(QUrl::fromLocalFile(form), script);
        QVERIFY(dlg);
        QTRY_COMPARE_WITH_TIMEOUT(dlg->size(), QSize(400, 300), 60000);
        QCOMPARE(script.VELZ_GetParam("sposa").toString(), QString("Beatrice"));
        QSignalSpy rejected(dlg.get(), &QDialog::rejected);
        Js(dlg->Page(), "window.external.VELZ_Cancel()");
        QVERIFY(rejected.count() == 1 || rejected.wait(60000));
        QCOMPARE(Stored(), (Vars{{"sposa", "Anna"}}));
        QVERIFY(!frame()->Flows().IsModified());
    }

    // A local file framed inside a file data page (a sibling file, or the
    // form's own file; by an iframe, an object, or a frame sent there later)
    // tries every road to the form's methods: through parent and top,
    // through the form's own event and by running code in the form. None
    // reaches the program.
    void aFramedLocalFileCannotReachTheForm()
    {
        OpenProject({{"sposa", "Anna"}});
        const QString page =
                "<!DOCTYPE html><html><body><script>"
                "if (window.top === window) {"
                "  window.addEventListener('message', function (e) { document.title = 'frame:' + e.data; });"
                "  var how = location.hash.slice(1).split(':');"
                "  var f = document.createElement(how[0] === 'object' ? 'object' : 'iframe');"
                "  if (how[0] === 'object') f.data = how[1];"
                "  if (how[0] === 'iframe') f.src = how[1];"
                "  document.body.appendChild(f);"
                "  if (how[0] === 'later') f.contentWindow.location.href = how[1];"
                // The document's load waits for its frames: what the frame
                // sent travels ahead of this.
                "  window.addEventListener('load', function () { window.external.VELZ_SetParam('~loaded', '1'); });"
                "} else {"
                "  var tried = [];"
                "  var attempt = function (name, f) {"
                "    try { f(); tried.push(name + ':reached'); } catch (e) { tried.push(name + ':' + e.name); }"
                "  };"
                "  attempt('parent', function () {"
                "    parent.external.VELZ_SetParam('sposa', 'rubato');"
                "    parent.external.VELZ_Resize(300, 200);"
                "    parent.external.VELZ_Confirm();"
                "  });"
                "  attempt('top', function () { top.external.VELZ_Cancel(); });"
                "  attempt('event', function () {"
                "    parent.document.dispatchEvent(new CustomEvent('orlimba-velz',"
                "        {detail: JSON.stringify({m: 'VELZ_Confirm', a: []})}));"
                "  });"
                "  attempt('eval', function () {"
                "    parent.eval(\"external.VELZ_SetParam('sposa', 'rubato'); external.VELZ_Confirm()\");"
                "  });"
                "  parent.postMessage(tried.join(','), '*');"
                "}"
                "</script></body></html>";
        const QString form = m_dir + "/framing.html";
        WriteFile(form, page);
        WriteFile(m_dir + "/framed.html", page);
        for (const char* how :
             {"iframe:framed.html", "iframe:framing.html", "object:framed.html", "later:framed.html"}) {
            app::CIDispatchIEExt script;
            QUrl address = QUrl::fromLocalFile(form);
            address.setFragment(QString::fromLatin1(how));
            std::unique_ptr<CDatiVelanzaDlg> dlg = Start(address, script);
            QVERIFY2(dlg, how);
            const QSize size = dlg->size();
            QTRY_COMPARE_WITH_TIMEOUT(script.VELZ_GetParam("~loaded").toString(), QString("1"), 60000);
            QVERIFY(Settle(dlg->Page(), script));
            QVERIFY2(!dlg->Page()->title().contains("reached"), qPrintable(dlg->Page()->title()));
            QVERIFY2(dlg->isVisible(), how);
            QCOMPARE(dlg->result(), 0);
            QCOMPARE(dlg->size(), size);
            QCOMPARE(script.VELZ_GetParam("sposa").toString(), QString("Anna"));
            QCOMPARE(Stored(), (Vars{{"sposa", "Anna"}}));
            QVERIFY(!frame()->Flows().IsModified());
        }
    }

    // The page asks for a size: it gets it within the screen's free area
    // (the dialog moved back onto it when needed), and a size that is no
    // size changes nothing.
    void theDialogStaysWithinTheScreen()
    {
        OpenProject({{"sposa", "Anna"}});
        const QString form = m_dir + "/sizes.html";
        WriteFile(form, "<!DOCTYPE html><html><body>dimensioni</body></html>");
        app::CIDispatchIEExt script;
        std::unique_ptr<CDatiVelanzaDlg> dlg = Start(QUrl::fromLocalFile(form), script);
        QVERIFY(dlg);
        QVERIFY(dlg->screen());
        const QRect area = dlg->screen()->availableGeometry();
        const QSize most = area.size() - (dlg->frameGeometry().size() - dlg->size());
        const QSize before(500, 400);
        const QSize kept; // the size it had
        const struct {
            const char* args;
            QSize size;
        } cases[] = {
                {"400, 300", {400, 300}},
                {"'640', '480'", {640, 480}},
                {"400.9, 300.2", {400, 300}},
                {"0, 300", kept},
                {"400, -300", kept},
                {"0.5, 300", kept},
                {"'abc', 300", kept},
                {"NaN, 300", kept},
                {"Infinity, 300", kept},
                {"400", kept},
                {"null, null", kept},
                {"4294967696, 4294967596", most}, // not 400 x 300 by wrapping round
                {"-4294966896, 300", kept},
                {"100000, 100000", most},
                {"5000, 300", {most.width(), 300}},
                {"1, 1", CDatiVelanzaDlg::SmallestSize()},
        };
        for (const auto& c : cases) {
            dlg->move(area.topLeft() + QPoint(60, 40));
            dlg->resize(before);
            QTRY_COMPARE(dlg->size(), before);
            Js(dlg->Page(), QStringLiteral("window.external.VELZ_Resize(%1)").arg(QLatin1String(c.args)));
            QVERIFY(Settle(dlg->Page(), script));
            const QSize expected = c.size.isValid() ? c.size : before;
            QTRY_VERIFY2_WITH_TIMEOUT(dlg->size() == expected, c.args, 10000);
            QVERIFY2(area.contains(dlg->frameGeometry()), c.args);
        }
    }

    // Escape in the dialog or in its page, and closing the window, end the
    // dialog as "Annulla" whatever the page shows: the shipped form, the
    // message of a page that cannot be opened, a page without a handler of
    // its own, a page that would confirm on Escape, a page the form went on
    // to. Nothing the page wrote reaches the project.
    void escapeAndCloseAlwaysCancel()
    {
        const QString plain = m_dir + "/plain.html";
        WriteFile(plain, "<!DOCTYPE html><html><body><input id='i' autofocus><script>"
                         "window.external.VELZ_SetParam('sposa', 'Beatrice');"
                         "</script></body></html>");
        const QString confirming = m_dir + "/confirming.html";
        WriteFile(confirming, "<!DOCTYPE html><html><body><input id='i' autofocus><script>"
                              "window.external.VELZ_SetParam('sposa', 'Beatrice');"
                              "document.addEventListener('keydown', function (e) {"
                              "  if (e.key === 'Escape') window.external.VELZ_Confirm();"
                              "}, true);"
                              "</script></body></html>");
        WriteFile(m_dir + "/other.html", "<!DOCTYPE html><html><body><input id='i' autofocus>altro</body></html>");
        enum class Gesture { EscapeOnDialog, EscapeInPage, Close };
        const struct {
            const char* name;
            QString address;
            bool away;
        } pages[] = {
                {"form", ORLIMBA_BINARY_DIR "/html/data.html", false},
                {"missing", m_dir + "/assente.html", false},
                {"plain", plain, false},
                {"confirming", confirming, false},
                {"away", plain, true},
        };
        for (const auto& p : pages)
            for (Gesture gesture : {Gesture::EscapeOnDialog, Gesture::EscapeInPage, Gesture::Close}) {
                const QByteArray what = QByteArray(p.name) + " " + QByteArray::number(int(gesture));
                OpenProject({{"sposa", "Anna"}});
                app::CIDispatchIEExt script;
                std::unique_ptr<CDatiVelanzaDlg> dlg = Start(QUrl::fromLocalFile(p.address), script, true);
                QVERIFY2(dlg, what);
                if (p.away) {
                    QSignalSpy loaded(dlg->View(), &QWebEngineView::loadFinished);
                    Js(dlg->Page(), "location.href = 'other.html'");
                    QVERIFY2(loaded.wait(60000), what);
                }
                QSignalSpy accepted(dlg.get(), &QDialog::accepted);
                QSignalSpy rejected(dlg.get(), &QDialog::rejected);
                guitest::MakeActive(dlg.get());
                switch (gesture) {
                case Gesture::EscapeOnDialog: QTest::keyClick(dlg.get(), Qt::Key_Escape); break;
                case Gesture::EscapeInPage:
                    QVERIFY2(dlg->View()->focusProxy(), what);
                    QTest::keyClick(dlg->View()->focusProxy(), Qt::Key_Escape);
                    break;
                case Gesture::Close: dlg->close(); break;
                }
                QTRY_VERIFY2_WITH_TIMEOUT(!dlg->isVisible(), what, 20000);
                // A round trip through the page: what it sent on the key
                // has arrived.
                QCOMPARE(Js(dlg->Page(), "1 + 1").toInt(), 2);
                QCOMPARE(rejected.count(), 1);
                QVERIFY2(accepted.isEmpty(), what);
                QCOMPARE(dlg->result(), int(QDialog::Rejected));
                QCOMPARE(Stored(), (Vars{{"sposa", "Anna"}}));
                QVERIFY2(!frame()->Flows().IsModified(), what);
            }
    }

    // A data page that cannot be opened (no such file, a folder, a page the
    // form links to that is missing) shows the program's own message in the
    // program's language, from the string table (local.lng included), with
    // the address as text.
    void aPageThatCannotBeOpenedShowsTheProgramsMessage()
    {
        OpenProject({{"sposa", "Anna"}});
        const QString missing = m_dir + "/assente <b>&amp;</b>.html";
        QVERIFY(QDir(m_dir).mkpath("cartella"));
        const QString linking = m_dir + "/linking.html";
        WriteFile(linking, "<!DOCTYPE html><html><body>collegamento</body></html>");
        QFile lng(m_dir + "/local.lng");
        QVERIFY(lng.open(QIODevice::WriteOnly));
        lng.write(QStringLiteral("<strings><string id=\"%1\">Pagina assente</string>"
                                 "<string id=\"%2\">Manca %3.</string></strings>")
                          .arg(int(res::IDS_DATA_PAGE_UNAVAILABLE))
                          .arg(int(res::IDS_DATA_PAGE_UNAVAILABLE_TEXT))
                          .arg("%1")
                          .toUtf8());
        lng.close();
        const struct {
            const char* name;
            QString address;
            QString linksTo; // the page the first one goes on to
            bool local;      // with local.lng
        } cases[] = {
                {"missing", missing, {}, false},
                {"folder", m_dir + "/cartella", {}, false},
                {"link", linking, m_dir + "/assente2.html", false},
                {"local.lng", missing, {}, true},
        };
        for (const auto& c : cases) {
            if (c.local)
                QVERIFY(res::LoadLocalLanguage(lng.fileName()));
            app::CIDispatchIEExt script;
            std::unique_ptr<CDatiVelanzaDlg> dlg = Start(QUrl::fromLocalFile(c.address), script, true);
            QVERIFY2(dlg, c.name);
            QString shown = c.address;
            if (!c.linksTo.isEmpty()) {
                QSignalSpy loaded(dlg->View(), &QWebEngineView::loadFinished);
                Js(dlg->Page(), QStringLiteral("location.href = %1")
                                        .arg(QString::fromUtf8(QUrl::fromLocalFile(c.linksTo).toEncoded())
                                                     .prepend('\'')
                                                     .append('\'')));
                QVERIFY2(loaded.wait(60000), c.name);
                shown = c.linksTo;
            }
            const QString title = res::Text(res::IDS_DATA_PAGE_UNAVAILABLE);
            QTRY_COMPARE_WITH_TIMEOUT(dlg->Page()->title(), title, 60000);
            const QString text = Js(dlg->Page(), "document.body.innerText").toString();
            QVERIFY2(text.contains(res::Text(res::IDS_DATA_PAGE_UNAVAILABLE_TEXT).arg(shown)), qPrintable(text));
            QVERIFY2(!text.contains("ERR_"), qPrintable(text));
            QCOMPARE(Js(dlg->Page(), "typeof window.external.VELZ_Cancel").toString(), QString("undefined"));
            if (c.local)
                QCOMPARE(title, QString("Pagina assente"));
            else if (QByteArray(c.name) == "missing")
                guitest::Shot("datapage-missing");
            res::ResetLocalLanguage();
            QVERIFY(dlg->isVisible());
        }
    }

    // The shipped form writes dates day-first, as an Italian form does, and
    // keeps storing them as year-month-day; a date it cannot read is not
    // sent, a value it does not know as a date is kept as it is.
    void theOrderFormShowsDatesDayFirst()
    {
        OpenProject({{"data_matrimonio", "2025-06-14"}, {"consegna", "2025-07-03"}, {"note", "x"}});
        app::CIDispatchIEExt script;
        const QUrl address = QUrl::fromLocalFile(QStringLiteral(ORLIMBA_BINARY_DIR "/html/data.html"));
        std::unique_ptr<CDatiVelanzaDlg> dlg = Start(address, script);
        QVERIFY(dlg);
        QWebEnginePage* page = dlg->Page();
        const auto value = [&](const char* id) {
            return Js(page, QStringLiteral("document.getElementById('%1').value").arg(QLatin1String(id))).toString();
        };
        QCOMPARE(value("data_matrimonio"), QString("14/06/2025"));
        QCOMPARE(value("consegna"), QString("03/07/2025"));

        // 31 February is no date: Conferma sends nothing and points at it.
        Js(page, "document.getElementById('consegna').select()");
        TypeInPage(*dlg, "31/02/2025");
        QTRY_COMPARE_WITH_TIMEOUT(value("consegna"), QString("31/02/2025"), 60000);
        Js(page, "document.getElementById('conferma').click()");
        QVERIFY(Settle(page, script));
        QVERIFY(dlg->isVisible());
        QCOMPARE(script.VELZ_GetParam("consegna").toString(), QString("2025-07-03"));
        QCOMPARE(Js(page, "document.activeElement.id").toString(), QString("consegna"));
        guitest::Shot("datapage-form");

        Js(page, "document.getElementById('consegna').select()");
        TypeInPage(*dlg, "1.9.2025");
        QTRY_COMPARE_WITH_TIMEOUT(value("consegna"), QString("1.9.2025"), 60000);
        QSignalSpy accepted(dlg.get(), &QDialog::accepted);
        Js(page, "document.getElementById('conferma').click()");
        QVERIFY(accepted.count() == 1 || accepted.wait(60000));
        const Vars stored = Stored();
        const auto stored_value = [&](const std::string& name) {
            for (const auto& [n, v] : stored)
                if (n == name)
                    return v;
            return std::string("<missing>");
        };
        QCOMPARE(stored_value("consegna"), std::string("2025-09-01"));
        QCOMPARE(stored_value("data_matrimonio"), std::string("2025-06-14"));
    }

    // A date written by another form, not year-month-day, is shown and kept
    // as it is.
    void aDateTheFormDoesNotKnowIsKept()
    {
        OpenProject({{"data_matrimonio", "14 giugno 2025"}});
        app::CIDispatchIEExt script;
        const QUrl address = QUrl::fromLocalFile(QStringLiteral(ORLIMBA_BINARY_DIR "/html/data.html"));
        std::unique_ptr<CDatiVelanzaDlg> dlg = Start(address, script);
        QVERIFY(dlg);
        QCOMPARE(Js(dlg->Page(), "document.getElementById('data_matrimonio').value").toString(),
                 QString("14 giugno 2025"));
        QSignalSpy accepted(dlg.get(), &QDialog::accepted);
        Js(dlg->Page(), "document.getElementById('conferma').click()");
        QVERIFY(accepted.count() == 1 || accepted.wait(60000));
        const Vars stored = Stored();
        QVERIFY(std::find(stored.begin(), stored.end(),
                          std::pair<std::string, std::string>("data_matrimonio", "14 giugno 2025"))
                != stored.end());
    }
};

int main(int argc, char** argv)
{
    guitest::Environment env(argc, argv);
    DataPageTest test(env.prompt, env.folder);
    return QTest::qExec(&test, argc, argv);
}

#include "test_datapage.moc"
