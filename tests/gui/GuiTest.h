#pragma once
// What every widget test program shares: the application with a private
// settings file and a scripted prompt, and the user's gestures the tests
// are made of (a click where the user would click, typing into a field,
// answering a modal dialog).
#include "app/gui/DialogControl.h"
#include "app/gui/VelanzaApp.h"
#include "model/UserPrompt.h"
#include "tests/common/TempFolder.h"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>

namespace guitest {

// The program as a test runs it: the application object, a temporary
// folder holding the settings file (so a run never reads or writes the
// user's settings), and a prompt that answers the program's questions as a
// test script says. Make it first thing in main; argc must outlive it.
struct Environment {
    Environment(int& argc, char** argv, model::PromptAnswer defaultAnswer = model::PromptAnswer::Cancel);

    CVelanzaApp app;
    testutil::TempFolder dir;
    QString folder; // dir as text
    QString ini;    // the settings file
    model::CPolicyPrompt prompt;
};

// Runs f on the active modal dialog at the next turn of the event loop
// (null when none is up); a dialog f leaves open is cancelled, so a failing
// check never hangs the run.
void OnModal(std::function<void(QDialog*)> f);

// Waits for the modal dialog with the object name `name` to be the active
// window (up to ten seconds), then runs f on it, or on null when none came.
// For dialogs that appear after work of their own.
void OnNamedModal(std::function<void(QDialog*)> f, const QString& name);

// Makes w the active window and waits until it stays so (without a window
// manager a late activation of another window may still arrive).
void MakeActive(QWidget* w);

// Shows a dialog as the active window, as exec would.
bool ShowActive(QDialog& dlg);

// A click where the user would click: on the box of a check box or the
// circle of a radio button, in the middle of anything else.
void Click(QWidget* w);

// Replaces a field's text as the user would: select all, delete, type.
void Type(QWidget* w, const QString& text);

// A dialog's control by its resource id (the object name "control<id>").
template<class W = QWidget>
W* Control(QWidget* dialog, int id)
{
    return dialog ? dialog->findChild<W*>(dlg::ControlName(id)) : nullptr;
}

// With ORLIMBA_SHOTS set to a folder, the screen as it is now goes there as
// <name>.png (for looking at the windows; no check depends on it).
void Shot(const QString& name);

} // namespace guitest
