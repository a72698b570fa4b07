// orlimba-cli render PROJECT --page N --height PX --out FILE.png [--outline] [--full]
// Draws one page offscreen, from the preview pictures (or the reference
// pictures with --full), and writes it as PNG or JPEG. A picture that cannot
// be read is drawn as a "missing picture" mark, named, and the run exits 1.
#include "cli/CliCommand.h"
#include "cli/ProjectAccess.h"

#include "imaging/ImageFile.h"
#include "imaging/ImageQt.h"
#include "model/Nodes.h"
#include "render/D3DObj.h"
#include "render/SceneDraw.h"
#include "render/TextMesh.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

const char* kUsage = "render PROJECT --page N --height PX --out FILE.png [--outline] [--full]";

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

int Fail(const std::string& text)
{
    std::cerr << "orlimba-cli: render: " << text << "\n";
    return 1;
}

bool WritePicture(const imaging::CImage& rgba, const std::string& path, std::string& error)
{
    const std::string lower = Lower(path);
    auto endsWith = [&](const char* ext) {
        const std::string e = ext;
        return lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
    };
    imaging::CImage rgb;
    if (!rgb.Create(rgba.Width(), rgba.Height(), false) || !rgb.CopyFrom(rgba)) {
        error = "no memory for the page picture";
        return false;
    }
    if (endsWith(".png")) {
        QImage q = imaging::ToQImageCopy(rgb);
        if (q.isNull() || !q.save(QString::fromStdString(path), "PNG")) {
            error = "cannot write " + path;
            return false;
        }
        return true;
    }
    if (endsWith(".jpg") || endsWith(".jpeg")) {
        const imaging::ImageFileResult saved = imaging::SaveImage(rgb, path, imaging::kImageJpeg, 90);
        if (!saved) {
            error = "cannot write: " + saved.error;
            return false;
        }
        return true;
    }
    error = "the output must be a .png or .jpg file: " + path;
    return false;
}

int RunRender(const cli::Args& input)
{
    cli::Args args = input;
    std::string pageText, heightText, out;
    const bool outline = cli::takeFlag(args, "--outline");
    const bool full = cli::takeFlag(args, "--full");
    if (!cli::takeOption(args, "--page", pageText) || !cli::takeOption(args, "--height", heightText)
        || !cli::takeOption(args, "--out", out) || args.size() != 1)
        return cli::usageError(kUsage);
    int pageNumber = 0, height = 0;
    if (!cli::ParseNumber(pageText, pageNumber) || pageNumber < 1)
        return Fail("--page must be a page number from 1: " + pageText);
    if (!cli::ParseNumber(heightText, height) || height < 1 || height > 16384)
        return Fail("--height must be 1 to 16384 pixels: " + heightText);

    // The device outlives the project: the pictures' textures go before it.
    render::CD3DObj rc;
    int cannotOpen = 0;
    auto project = cli::OpenProject(args[0], "render", cannotOpen);
    if (!project)
        return cannotOpen;
    treeNode::CVelanzaTreeNode& album = project->doc->Root();
    if (pageNumber > album.PageCount())
        return Fail("the album has " + std::to_string(album.PageCount()) + " pages, no page " + pageText);
    treeNode::CPaginaTreeNode* page = album.Page(pageNumber - 1);
    const float aspect = page->GetNaturalWidth();
    const long width = std::lround(double(height) * aspect);
    if (width < 1 || width > 32768)
        return Fail("a page " + std::to_string(width) + " pixels wide cannot be drawn");

    std::string error;
    if (!rc.CreateOffscreen(int(width), height, &error))
        return Fail(error);
    album.SetRenderContext(&rc);
    album.SetLowResolution(!full);
    rc.SetZoom(1.0f, 1.0f);
    rc.SetPan(0.0f, 0.0f);
    // Picture textures are sized for this many pixels per page height.
    rc.SetPixelsPerUnit(float(height));
    for (int i = 0; i < album.PageCount(); ++i) {
        album.Page(i)->SetShowOutline(outline);
        album.Page(i)->SetShowFoldLines(outline);
    }
    render::SPageFrame frame;
    frame.clearColor = 0xFFFFFFFF;
    frame.neighbours = false;
    frame.selection = false;
    rc.ClearMissingPictures();
    if (!render::RenderPageFrame(rc, album, pageNumber - 1, frame))
        return Fail("cannot draw page " + pageText);
    imaging::CImage picture;
    if (!rc.ReadBack(picture))
        return Fail("cannot read the drawn page back");
    if (!WritePicture(picture, out, error))
        return Fail(error);
    album.ReleaseGraphics();
    // The page is written with a mark where a picture is missing, and the
    // run fails naming every one.
    for (const std::string& missing : rc.MissingPictures())
        std::cerr << "orlimba-cli: render: picture not drawn: " << missing << "\n";
    // A text drawn with another font than its own is said, not failed.
    for (const std::string& notice : render::TakeFontNotices())
        std::cerr << "orlimba-cli: render: " << cli::shown(notice) << "\n";
    return rc.MissingPictures().empty() ? 0 : 1;
}

const cli::CliRegistration kRender({"render", std::string(kUsage) + "   draw one page into a PNG or JPEG file",
                                    RunRender});

} // namespace
