// Texts of the main window's title and status bar.
#include "app/core/AppFrameText.h"

#include "resources/StringIds.h"
#include "resources/Strings.h"

namespace app {

// Copies format one character at a time. A "%d" is replaced only while numbers remain, so surplus
// "%d" stay literal and surplus numbers are ignored: "%d / %d" with {3, 12} gives "3 / 12".
QString FormatNumbers(const QString& format, std::initializer_list<long long> numbers)
{
    QString out;
    auto next = numbers.begin();
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u'd' && next != numbers.end()) {
            out += QString::number(*next++);
            ++i;
            continue;
        }
        out += format[i];
    }
    return out;
}

namespace {

QString PadLeftToCentre(const QString& text, int width)
{
    if (text.size() >= width)
        return text;
    // Pads on the left only, by half the missing width rounded down: a 7-character text in width
    // 20 gets (20 - 7) / 2 = 6 blanks and comes out 13 long.
    return QString((width - text.size()) / 2, QLatin1Char(' ')) + text;
}

} // namespace

QString PageCounterText(bool project, int currentIndex, int pageCount)
{
    if (!project)
        return QStringLiteral(" ");
    // The 0-based index becomes the shown number, and 1LL keeps the initializer list long long:
    // index 2 of 10 pages gives the numbers 3 and 10.
    return PadLeftToCentre(FormatNumbers(res::Text(res::IDS_PAGE_COUNTER), {currentIndex + 1LL, pageCount}), 20);
}

QString PageSizeText(bool project, int widthMm, int heightMm)
{
    if (!project)
        return QString(8, QLatin1Char(' '));
    return PadLeftToCentre(FormatNumbers(res::Text(res::IDS_PAGE_SIZE), {widthMm, heightMm}), 22);
}

QString FrameTitle(const QString& projectCaption)
{
    // An empty caption is the only case that falls back to the program's title.
    return projectCaption.isEmpty() ? res::Text(res::IDS_APP_TITLE) : projectCaption;
}

} // namespace app
