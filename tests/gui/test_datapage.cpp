// The project data page in its web view: the shipped order form reads the
// project's variables and writes what the user typed; the saved project
// holds it; a confirmed form is a step of undo. A page at another address,
// reached from the form, gets no scripting object and cannot reach the
// program.
#include "app/core/CommandTable.h"
#include "app/core/DataScript.h"
#include "app/core/Settings.h"
#include "app/gui/DatiVelanzaDlg.h"
#include "app/gui/MainFrame.h"
#include "app/gui/VelanzaApp.h"
#include "model/Nodes.h"
#include "model/UserPrompt.h"
#include "model/VelanzaDoc.h"
#include "tests/common/TempFolder.h"
#include "tests/gui/GuiTest.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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
    // its page.
    std::unique_ptr<CDatiVelanzaDlg> Start(const QUrl& address, app::CIDispatchIEExt& script)
    {
        auto dlg = std::make_unique<CDatiVelanzaDlg>(frame());
        dlg->SetAddress(address);
        script.BindDataNode(album()->Data(), album());
        dlg->SetScriptObject(&script);
        QSignalSpy loaded(dlg->View(), &QWebEngineView::loadFinished);
        dlg->Start();
        if (!loaded.wait(60000) || !loaded.first().at(0).toBool())
            return nullptr;
        return dlg;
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
};

int main(int argc, char** argv)
{
    guitest::Environment env(argc, argv);
    DataPageTest test(env.prompt, env.folder);
    return QTest::qExec(&test, argc, argv);
}

#include "test_datapage.moc"
