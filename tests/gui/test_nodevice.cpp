// A machine where the page's OpenGL device cannot be made: the user is told
// so once, and the window is usable without the page view.
#include "app/core/CommandTable.h"
#include "app/core/Settings.h"
#include "app/gui/ChildView.h"
#include "app/gui/MainFrame.h"
#include "app/gui/VelanzaApp.h"
#include "model/UserPrompt.h"
#include "tests/common/TempFolder.h"

#include <QAction>
#include <QLabel>
#include <QTest>

class NoDeviceTest : public QObject {
    Q_OBJECT
public:
    explicit NoDeviceTest(model::CPolicyPrompt& prompt)
        : m_prompt(prompt)
    {}

private:
    model::CPolicyPrompt& m_prompt;
    CMainFrame* frame() { return CVelanzaApp::Get()->m_pMainFrame; }

private slots:
    void withoutOpenGLTheUserIsToldAndTheWindowWorks()
    {
        QVERIFY(CVelanzaApp::Get()->InitInstance(false));
        QCOMPARE(int(m_prompt.Shown().size()), 1);
        QCOMPARE(QString::fromStdString(m_prompt.Shown()[0].text), QString("OpenGL 3.3 non supportato dal PC."));
        QCOMPARE(m_prompt.Shown()[0].icon, model::PromptIcon::Error);
        QVERIFY(!frame()->PageControl());
        // The view pane says it too, instead of staying blank.
        auto* label = frame()->findChild<QLabel*>("noDevice");
        QVERIFY(label && label->isVisible());
        QVERIFY(label->text().startsWith("OpenGL 3.3 non supportato dal PC."));
        QVERIFY(frame()->Action(app::ID_PROJECT_NEW)->isEnabled());
        QVERIFY(frame()->Action(app::ID_PROJECT_OPEN)->isEnabled());
        // Told once only.
        frame()->ReportDeviceProblem();
        QCOMPARE(int(m_prompt.Shown().size()), 1);
    }
};

int main(int argc, char** argv)
{
    // No OpenGL on this display.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    CVelanzaApp app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    testutil::TempFolder dir;
    app::Settings::UseIniFileForProcess(QString::fromStdString((dir / "orlimba.conf").string()));
    model::CPolicyPrompt prompt(model::PromptAnswer::Cancel);
    app.m_pPrompt = &prompt;
    NoDeviceTest test(prompt);
    return QTest::qExec(&test, argc, argv);
}

#include "test_nodevice.moc"
