#pragma once
// What the generated library holds: the frames with the windows their
// photographs show through (shared by the frame pictures, their window maps
// and the template layouts), and the jobs that write every file.
#include <QRectF>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace libgen {

namespace fs = std::filesystem;

using Job = std::function<void()>;

enum class WindowShape { Rect, Rounded, Oval, Heart };

struct FrameWindow {
    WindowShape shape = WindowShape::Rect;
    // In frame heights, from the top-left corner of the frame.
    QRectF rect;
};

struct FrameDesign {
    std::string file;                 // picture file name in frame/highres and frame/lowres
    double aspect = 1.0;              // width / height
    std::vector<FrameWindow> windows; // in window-map order (window index 0 first)
    bool windowMap = false;           // writes file.msk.png; without it the whole frame is one window
};

// Every frame of the library.
const std::vector<FrameDesign>& Frames();
const FrameDesign& FrameNamed(const std::string& file);

// Effect masks and clip-art names, as written.
const std::vector<std::string>& EffectNames();
const std::vector<std::string>& ClipArtNames();
// Width / height of a clip-art picture.
double ClipArtAspect(const std::string& file);

// Jobs writing each library under root (root/frame, root/effect, root/image,
// root/Template, root/PageTemplate).
void AddFrameJobs(const fs::path& root, std::vector<Job>& jobs);
void AddEffectJobs(const fs::path& root, std::vector<Job>& jobs);
void AddClipArtJobs(const fs::path& root, std::vector<Job>& jobs);
void AddTemplateJobs(const fs::path& root, std::vector<Job>& jobs);

} // namespace libgen
