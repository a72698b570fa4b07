// Program folder, program name and the colour strings of the string table.
#include "app/core/AppProgram.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace app {

QString ModulePath()
{
    std::error_code ec;
    // On Linux /proc/self/exe links to the running executable. The error_code overload reports
    // failure instead of throwing; Qt's path is asked next and needs an existing application
    // object.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty())
        return QString::fromStdString(exe.string());
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return {};
}

QString ProgramFolderFromModule(const QString& modulePath)
{
    // lastIndexOf gives -1 when there is no slash. The folder keeps its trailing slash:
    // "/opt/x/orlimba" gives "/opt/x/".
    qsizetype cut = modulePath.lastIndexOf(QLatin1Char('/'));
    if (modulePath.isEmpty() || cut < 0)
        return QStringLiteral("./");
    return modulePath.left(cut + 1);
}

QString ProgramNameFromModule(const QString& modulePath)
{
    // With no slash, -1 + 1 = 0 keeps the whole string; a path ending in a slash leaves an empty
    // name, which takes the default.
    QString file = modulePath.mid(modulePath.lastIndexOf(QLatin1Char('/')) + 1);
    if (file.isEmpty())
        return QStringLiteral("Orlimba");
    // Only the last extension goes ("orlimba.bin" -> "orlimba").
    qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    // dot > 0 keeps a name that starts with its only dot, such as ".orlimba", whole.
    if (dot > 0)
        file.truncate(dot);
    return file;
}

// Each call reads the executable's path again; nothing is cached.
QString ProgramFolder() { return ProgramFolderFromModule(ModulePath()); }
QString ProgramName() { return ProgramNameFromModule(ModulePath()); }

namespace {

// Reads "%d" the way sscanf does: blanks, an optional sign, digits. Values
// beyond the range of int are clamped (only the low byte is used anyway).
bool ScanInt(const QString& s, qsizetype& pos, long long& value)
{
    qsizetype i = pos;
    while (i < s.size()
           && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n' || s[i] == u'\r' || s[i] == u'\v' || s[i] == u'\f'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    qsizetype digitsStart = i;
    long long v = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
        // Once v reaches 0x7fffffff it stops growing, but the remaining digits are still consumed.
        // It is at most about ten times that, which fits long long, so the clamp below sees it.
        if (v < 0x7fffffffLL)
            v = v * 10 + (s[i].unicode() - u'0');
        ++i;
    }
    // With no digits, pos is left where it was, so skipped blanks and a sign are not consumed.
    if (i == digitsStart)
        return false;
    if (v > 0x7fffffffLL)
        v = negative ? 0x80000000LL : 0x7fffffffLL;
    value = negative ? -v : v;
    pos = i;
    return true;
}

bool ScanLiteral(const QString& s, qsizetype& pos, QStringView literal)
{
    // mid returns fewer characters near the end, which then cannot compare equal.
    if (s.mid(pos, literal.size()) != literal)
        return false;
    pos += literal.size();
    return true;
}

} // namespace

Rgb ParseRgb(const QString& text)
{
    long long c[3] = {0, 0, 0};
    qsizetype pos = 0;
    // Stops at the first part that fails; components already read stay and the rest stay 0. Blanks
    // are allowed before a number, not before a comma, and the closing ")" is never checked.
    // "RGB(300,-1,x)" gives 44, 255, 0.
    if (ScanLiteral(text, pos, u"RGB(")) {
        for (int i = 0; i < 3; ++i) {
            if (i > 0 && !ScanLiteral(text, pos, u","))
                break;
            if (!ScanInt(text, pos, c[i]))
                break;
        }
    }
    Rgb rgb;
    rgb.r = std::uint8_t(c[0] & 0xff);
    rgb.g = std::uint8_t(c[1] & 0xff);
    rgb.b = std::uint8_t(c[2] & 0xff);
    return rgb;
}

// r 0x12, g 0x34, b 0x56 give 0x00563412.
std::uint32_t ToColorRef(Rgb c) { return std::uint32_t(c.r) | (std::uint32_t(c.g) << 8) | (std::uint32_t(c.b) << 16); }

std::uint32_t ToOpaqueArgb(Rgb c)
{
    // The same colour gives 0xFF123456.
    return 0xFF000000u | (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | std::uint32_t(c.b);
}

} // namespace app
