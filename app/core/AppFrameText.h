#pragma once
// Texts the main window shows: its title and its status-bar panes.
#include <QString>

#include <initializer_list>

namespace app {

// Replaces each "%d" of format, in order, by the next number; every other
// character (including other % sequences) stays as it is. Safe with formats
// that come from local.lng.
QString FormatNumbers(const QString& format, std::initializer_list<long long> numbers);

// Page counter pane: "current / count" (current is the 0-based index) centred
// in 20 characters by blanks on the left; one blank without a project.
QString PageCounterText(bool project, int currentIndex, int pageCount);
// Page size pane: "width x height" in millimetres centred in 22 characters by
// blanks on the left; eight blanks without a project.
QString PageSizeText(bool project, int widthMm, int heightMm);
// Window title: the project caption, or the program's title without a project.
QString FrameTitle(const QString& projectCaption);

} // namespace app
