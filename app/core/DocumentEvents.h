#pragma once
// What changed in the open project or in its view, told to whoever shows it:
// menus, toolbar, status bar, window title, the page view and the lists
// follow the changed signal instead of polling.
#include <QObject>

namespace app {

enum Change : unsigned {
    PageContent = 1, // objects of a page were added, removed or edited
    Selection = 2,   // the selection of the current page
    CurrentPage = 4, // another page became current
    PageList = 8,    // pages were added, removed, moved or flagged
    UndoStacks = 16, // what undo and redo would do
    Clipboard = 32,  // the object or page clipboard
    Project = 64,    // a project was opened, created, saved or closed
    View = 128,      // zoom, pan, tool mode, rulers, bars of the window
    All = 0xFFFF,
};

class DocumentEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Emits changed(changes) unless changes is empty.
    void Notify(unsigned changes);

signals:
    void changed(unsigned changes);
};

// What running a command of the table may have changed (All for a command
// this program does not know).
unsigned ChangesOfCommand(int id);

} // namespace app
