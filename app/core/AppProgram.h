#pragma once
// Program-wide values every part of the program asks for: the folder and name
// of the running executable, the version, and the two interface colours.
#include <QString>

#include <cstdint>

namespace app {

// Version shown by the About box and by orlimba-cli --version.
inline constexpr const char* kVersionText = "2.02";

// Folder of the running executable with a trailing separator; "./" when the
// executable's path cannot be found. Default paths (graphics libraries,
// templates, html/data.html, private.key) are formed by appending to it.
QString ProgramFolder();
// File name of the running executable without folder and extension;
// "Orlimba" when the executable's path cannot be found.
QString ProgramName();

// The same, from a given executable path (empty: unknown).
QString ProgramFolderFromModule(const QString& modulePath);
QString ProgramNameFromModule(const QString& modulePath);

// The path of the running executable, or an empty string.
QString ModulePath();

// A colour as the string table gives it: "RGB(r,g,b)". Components that do not
// parse are 0; only the low byte of each is kept.
struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
Rgb ParseRgb(const QString& text);
// 0x00BBGGRR, as colours are kept in settings and in the program.
std::uint32_t ToColorRef(Rgb c);
// Opaque 0xAARRGGBB (alpha 255).
std::uint32_t ToOpaqueArgb(Rgb c);

} // namespace app
