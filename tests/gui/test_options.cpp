// The options dialog driven by clicks and key presses: the number fields
// refused with their messages and the focus on the field, what OK and
// Cancel store, the custom graphics folder and the editor taken by the main
// window, and the font list written to the chosen file.
#include "app/core/CommandTable.h"
#include "app/core/Settings.h"
#include "app/gui/MainFrame.h"
#include "app/gui/OpzioniDlg.h"
#include "app/gui/VelanzaApp.h"
#include "model/FontList.h"
#include "model/UserPrompt.h"
#include "tests/common/TempFolder.h"
#include "tests/gui/GuiTest.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace {

using guitest::Click;
using guitest::OnModal;
using guitest::ShowActive;
using guitest::Type;

using model::PromptAnswer;

} // namespace

class OptionsTest : public QObject {
    Q_OBJECT
public:
    OptionsTest(model::CPolicyPrompt& prompt, const QString& dir, const QString& ini)
        : m_prompt(prompt)
        , m_dir(dir)
        , m_ini(ini)
    {}

private:
    model::CPolicyPrompt& m_prompt;
    QString m_dir;
    QString m_ini;
    CMainFrame* frame() { return CVelanzaApp::Get()->m_pMainFrame; }
    QVariant stored(const QString& key) { return QSettings(m_ini, QSettings::IniFormat).value(key); }

private slots:
    // InitInstance(false) builds the main frame once for every slot. The frame must be the active
    // window before the dialogs it parents can take keyboard focus and clicks.
    void initTestCase()
    {
        QVERIFY(CVelanzaApp::Get()->InitInstance(false));
        frame()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame()));
    }

    // Runs before each test function and each data row. A fresh prompt answers Cancel unless told
    // otherwise. Removing the INI lets the "nothing stored" checks rely on QFile::exists alone.
    void init()
    {
        m_prompt = model::CPolicyPrompt(PromptAnswer::Cancel);
        QFile::remove(m_ini);
    }

    // Each row gives a field, the text typed into it, and the message expected on OK. Empty text
    // and text with letters get the plain message. Numbers outside the field's limits get the
    // message that names them: 2 to 8192 for the tile sizes, 16 to 1024 for the tile count.
    void outOfRangeValuesAreRefusedWithTheirMessage_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("tile width 1") << int(COpzioniDlg::IDC_TILE_WIDTH) << "1"
                                      << "Immettere un numero intero compreso tra 2 e 8192.";
        QTest::newRow("tile height 9000") << int(COpzioniDlg::IDC_TILE_HEIGHT) << "9000"
                                          << "Immettere un numero intero compreso tra 2 e 8192.";
        QTest::newRow("max tiles 1025") << int(COpzioniDlg::IDC_MAX_TILES) << "1025"
                                        << "Immettere un numero intero compreso tra 16 e 1024.";
        QTest::newRow("max tiles empty") << int(COpzioniDlg::IDC_MAX_TILES) << ""
                                         << "Immettere un numero intero.";
        QTest::newRow("tile width letters") << int(COpzioniDlg::IDC_TILE_WIDTH) << "12a"
                                            << "Immettere un numero intero.";
    }

    void outOfRangeValuesAreRefusedWithTheirMessage()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        // The dialog is built on the stack with the shared prompt, so every message it shows lands
        // in m_prompt.Shown().
        COpzioniDlg dlg(m_prompt, frame());
        QVERIFY(ShowActive(dlg));
        // The other fields are changed too: nothing may be stored.
        Click(dlg.Control(COpzioniDlg::IDC_BICUBIC));
        Type(dlg.Control(field), typed);
        // Control 1 acts as OK, as the Accepted result further down shows. The refusal must come
        // before any write: the bicubic change made above must not reach the INI either.
        Click(dlg.Control(1));
        QVERIFY(dlg.isVisible());
        QCOMPARE(m_prompt.Shown().size(), size_t(1));
        QCOMPARE(QString::fromStdString(m_prompt.Shown()[0].text), message);
        QCOMPARE(QString::fromStdString(m_prompt.Shown()[0].caption), QString("Orlimba"));
        // The refused field gets the focus, so the user can correct it at once.
        QCOMPARE(dlg.focusWidget(), dlg.Control(field));
        QVERIFY(!QFile::exists(m_ini));
        // Mended, the same dialog takes it.
        Type(dlg.Control(field), "512");
        Click(dlg.Control(1));
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(stored("Program Settings/Bicubic Resizing").toInt(), 0);
    }

    // The first block shows that Cancel with changes writes nothing. The second block checks the
    // defaults a fresh dialog shows, stores the limits themselves, and reopens to see them.
    void okStoresTheValuesAndCancelNothing()
    {
        {
            COpzioniDlg dlg(m_prompt, frame());
            QVERIFY(ShowActive(dlg));
            Click(dlg.Control(COpzioniDlg::IDC_TILES));
            Type(dlg.Control(COpzioniDlg::IDC_TILE_WIDTH), "8192");
            // Control 2 acts as Cancel: the result is Rejected and no INI file is created.
            Click(dlg.Control(2));
            QCOMPARE(dlg.result(), int(QDialog::Rejected));
            QVERIFY(!QFile::exists(m_ini));
        }
        const QString swap = QDir(m_dir).filePath("swap");
        // The queued path is what the prompt hands back when IDC_BROWSE_SWAP asks for a folder.
        // The swap field then shows exactly that path.
        m_prompt.QueuePath(swap.toStdString());
        COpzioniDlg dlg(m_prompt, frame());
        QVERIFY(ShowActive(dlg));
        auto* tiles = qobject_cast<QCheckBox*>(dlg.Control(COpzioniDlg::IDC_TILES));
        QVERIFY(tiles && !tiles->isChecked());
        QCOMPARE(qobject_cast<QLineEdit*>(dlg.Control(COpzioniDlg::IDC_TILE_WIDTH))->text(), QString("512"));
        Click(tiles);
        Type(dlg.Control(COpzioniDlg::IDC_TILE_WIDTH), "8192");
        Type(dlg.Control(COpzioniDlg::IDC_TILE_HEIGHT), "2");
        Type(dlg.Control(COpzioniDlg::IDC_MAX_TILES), "16");
        Click(dlg.Control(COpzioniDlg::IDC_BROWSE_SWAP));
        QCOMPARE(qobject_cast<QLineEdit*>(dlg.Control(COpzioniDlg::IDC_SWAP_FOLDER))->text(), swap);
        Click(dlg.Control(1));
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // No message is shown: 8192, 2 and 16 are the range ends, and the ends are accepted.
        QVERIFY(m_prompt.Shown().empty());
        QCOMPARE(stored("Tile Engine/Enable").toInt(), 1);
        QCOMPARE(stored("Tile Engine/Tile Size X").toInt(), 8192);
        QCOMPARE(stored("Tile Engine/Tile Size Y").toInt(), 2);
        QCOMPARE(stored("Tile Engine/Max Tiles").toInt(), 16);
        QCOMPARE(stored("Tile Engine/Swap Path").toString(), swap);
        // Bicubic was not touched in this dialog, yet it is written as 1 along with the other
        // values on OK.
        QCOMPARE(stored("Program Settings/Bicubic Resizing").toInt(), 1);

        // The next dialog opens with them; "X" empties the swap folder.
        COpzioniDlg again(m_prompt, frame());
        QVERIFY(ShowActive(again));
        QVERIFY(qobject_cast<QCheckBox*>(again.Control(COpzioniDlg::IDC_TILES))->isChecked());
        QCOMPARE(qobject_cast<QLineEdit*>(again.Control(COpzioniDlg::IDC_MAX_TILES))->text(), QString("16"));
        Click(again.Control(COpzioniDlg::IDC_CLEAR_SWAP));
        Click(again.Control(1));
        QCOMPARE(stored("Tile Engine/Swap Path").toString(), QString());
    }

    void theWindowTakesTheCustomFolderAndTheEditor()
    {
        const QString root = QDir(m_dir).filePath("grafiche personali");
        m_prompt.QueuePath(root.toStdString());
        bool ran = false;
        // RunCommand below blocks inside the modal dialog. OnModal therefore sets this callback up
        // first, and it drives the dialog once the dialog is active. The flag ran proves the
        // callback fired.
        OnModal([&](QDialog* dlg) {
            QVERIFY(dlg);
            QCOMPARE(dlg->windowTitle(), QString("Opzioni"));
            // The button named control1003 takes the queued path as the custom graphics root.
            Click(dlg->findChild<QPushButton*>("control1003"));
            Type(dlg->findChild<QLineEdit*>("control1030"), "/opt/editor/bin/fotoedit -open %1");
            Click(dlg->findChild<QPushButton*>("control1"));
            ran = true;
        });
        QVERIFY(frame()->RunCommand(app::ID_OPTIONS));
        QVERIFY(ran);
        // The frame takes the new root on OK and creates its effect/lowres and Template
        // subfolders.
        QCOMPARE(frame()->m_pCustomRoot.value_or(QString()), root);
        QVERIFY(QDir(root + "/effect/lowres").exists());
        QVERIFY(QDir(root + "/Template").exists());
        QCOMPARE(stored("Program Settings/Pers Path").toString(), root);
        QCOMPARE(stored("Program Settings/ExtAppCmdLine").toString(), QString("/opt/editor/bin/fotoedit -open %1"));
        // The frame keeps the command with %s where the settings keep %1.
        QCOMPARE(frame()->m_extEditorCommand, QString("/opt/editor/bin/fotoedit -open %s"));

        // Cancel leaves both as they are.
        OnModal([&](QDialog* dlg) {
            QVERIFY(dlg);
            Type(dlg->findChild<QLineEdit*>("control1030"), "/other");
            Click(dlg->findChild<QPushButton*>("control2"));
        });
        // The return value is not checked here: the point is only that Cancel changes neither the
        // frame nor the INI.
        frame()->RunCommand(app::ID_OPTIONS);
        QCOMPARE(frame()->m_extEditorCommand, QString("/opt/editor/bin/fotoedit -open %s"));
        QCOMPARE(stored("Program Settings/ExtAppCmdLine").toString(), QString("/opt/editor/bin/fotoedit -open %1"));
    }

    void createFontListWritesTheInstalledFonts()
    {
        // Chosen without its extension: ".vzf" is added.
        const QString chosen = QDir(m_dir).filePath("laboratorio");
        m_prompt.QueuePath(chosen.toStdString());
        COpzioniDlg dlg(m_prompt, frame());
        QVERIFY(ShowActive(dlg));
        Click(dlg.Control(COpzioniDlg::IDC_CREATE_FONT_LIST));
        QVERIFY(m_prompt.Shown().empty());
        model::CFontList known;
        std::string error;
        // Load reports why it failed through error, which becomes the failure text.
        QVERIFY2(known.Load((chosen + ".vzf").toStdString(), &error), error.c_str());
        const std::vector<std::string> installed = model::InstalledFontFaces();
        // The list holds one entry per installed face. The check on DejaVu Sans needs that font
        // installed on the test machine.
        QCOMPARE(known.Size(), installed.size());
        QVERIFY(known.Knows("DejaVu Sans"));
        // A folder that is not there: the user is told.
        m_prompt.QueuePath(QDir(m_dir).filePath("nowhere/list.vzf").toStdString());
        Click(dlg.Control(COpzioniDlg::IDC_CREATE_FONT_LIST));
        QCOMPARE(m_prompt.Shown().size(), size_t(1));
        QVERIFY(QString::fromStdString(m_prompt.Shown()[0].text).startsWith("Impossibile scrivere la lista dei font"));
    }
};

int main(int argc, char** argv)
{
    guitest::Environment env(argc, argv);
    OptionsTest test(env.prompt, env.folder, env.ini);
    return QTest::qExec(&test, argc, argv);
}

#include "test_options.moc"
