#pragma once
// A PDF of printed pages: one PDF page per album page at its physical size,
// each page image embedded as the JPEG stream of its file, unchanged (no
// second lossy encoding). A page may be made of several images side by side
// (a cover printed as its two halves), each as wide as its share of pixels.
#include <filesystem>
#include <string>
#include <vector>

namespace render {

struct SPdfPage {
    double widthMm = 0;
    double heightMm = 0;
    std::vector<std::filesystem::path> images; // JPEG files, left to right
};

// Points per millimetre (1/72 inch).
inline constexpr double kPointsPerMm = 72.0 / 25.4;

// Writes the pages into `out` (through a temporary file in the same folder,
// renamed into place when complete). False with the reason otherwise.
bool WritePdfPages(const std::vector<SPdfPage>& pages, const std::filesystem::path& out, const std::string& title,
                   std::string* error = nullptr);

} // namespace render
