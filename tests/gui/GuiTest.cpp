/*
 * Provides the helpers every widget test shares: an application whose settings live in a temporary
 * file and whose questions a scripted prompt answers, plus clicks, typing, window activation and
 * screenshots driven through QTest. A modal dialog blocks its caller in exec, so dialog handlers
 * must be queued on timers before the call that opens the dialog. They then run inside the
 * dialog's own loop, and they cancel any dialog the callback leaves open.
 */
#include "tests/gui/GuiTest.h"

#include "app/core/Settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace guitest {

Environment::Environment(int& argc, char** argv, model::PromptAnswer defaultAnswer)
    : app(argc, argv)
    , folder(QString::fromStdString(dir.str()))
    , ini(QString::fromStdString((dir / "orlimba.conf").string()))
    , prompt(defaultAnswer)
{
    // Otherwise closing the last test window would end the application between test functions.
    app.setQuitOnLastWindowClosed(false);
    app::Settings::UseIniFileForProcess(ini);
    app.m_pPrompt = &prompt;
}

void OnModal(std::function<void(QDialog*)> f)
{
    // With a zero delay this runs at the next turn of the event loop, which is inside the exec of
    // the dialog just opened.
    QTimer::singleShot(0, [f] {
        // The QPointer turns null if f closes and deletes the dialog, so the checks after f never
        // touch a freed widget.
        QPointer<QDialog> dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        f(dlg);
        if (dlg && dlg->isVisible())
            dlg->reject();
    });
}

void OnNamedModal(std::function<void(QDialog*)> f, const QString& name)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    // The lambda is not mutable, so the counter lives behind a shared pointer; 1000 ticks at 10 ms
    // give about ten seconds.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, f, name] {
        QPointer<QDialog> dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        const bool found = dlg && dlg->objectName() == name;
        if (!found && ++*tries < 1000)
            return;
        timer->stop();
        // The timer is deleted later because this code runs inside its own timeout signal.
        timer->deleteLater();
        // Focus moves (and fields are put within their limits) only in the
        // active window.
        if (found)
            MakeActive(dlg);
        f(found ? dlg.data() : nullptr);
        if (found && dlg && dlg->isVisible())
            dlg->reject();
    });
    timer->start();
}

void MakeActive(QWidget* w)
{
    // The window counts as active only after three checks in a row, 10 ms apart; the loop gives up
    // after 200 rounds.
    for (int steady = 0, tries = 0; steady < 3 && tries < 200; ++tries) {
        if (!w->isActiveWindow()) {
            steady = 0;
            w->activateWindow();
            (void)QTest::qWaitForWindowActive(w, 1000);
        }
        QTest::qWait(10);
        steady = w->isActiveWindow() ? steady + 1 : 0;
    }
}

bool ShowActive(QDialog& dlg)
{
    dlg.show();
    dlg.activateWindow();
    return QTest::qWaitForWindowActive(&dlg);
}

void Click(QWidget* w)
{
    QVERIFY(w);
    QPoint at = w->rect().center();
    auto* button = qobject_cast<QAbstractButton*>(w);
    const bool box = qobject_cast<QCheckBox*>(w) != nullptr;
    // Both box types derive from QAbstractButton, so button is not null on this path.
    if (box || qobject_cast<QRadioButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        const auto element = box ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator;
        at = button->style()->subElementRect(element, &option, button).center();
    }
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
}

void Type(QWidget* w, const QString& text)
{
    QVERIFY(w);
    w->setFocus();
    // Ctrl+A selects the existing text so that Delete clears it before the new text is typed.
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
    QTest::keyClicks(w, text);
}

void Shot(const QString& name)
{
    const QString folder = qEnvironmentVariable("ORLIMBA_SHOTS");
    if (folder.isEmpty())
        return;
    // Pending paints are handled first so that the grab shows the current windows.
    QApplication::processEvents();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(QDir(folder).filePath(name + ".png"));
}

} // namespace guitest
