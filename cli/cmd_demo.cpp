// orlimba-cli demo PARENT [--template FILE.vzt] [--pictures N]
// Makes a demonstration album in PARENT/Demo: photographs drawn by the
// program itself (no downloads) in PARENT/pictures, imported into a new
// project made from the project template or, without one, into an album of
// 300 x 200 mm pages laid out here (a cover and three pages), whose
// photograph slots are then filled with the pictures in turn.
#include "cli/CliCommand.h"
#include "cli/ProjectAccess.h"

#include "app/core/Settings.h"
#include "imaging/ImageFile.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/Templates.h"
#include "model/VelanzaDoc.h"
#include "model/VelanzaException.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>

namespace {

namespace fs = std::filesystem;

const char* kUsage = "demo PARENT [--template FILE.vzt] [--pictures N]";

// Every failure of demo exits with 1, with its reason on stderr.
int Fail(const std::string& text)
{
    std::cerr << "orlimba-cli: demo: " << text << "\n";
    return 1;
}

// A colourful 3:2 picture: a sky-to-ground gradient of its own hue, a sun,
// hills and fine stripes, different for every index.
bool DrawPicture(int index, int width, int height, imaging::CImage& out)
{
    if (!out.Create(width, height, false))
        return false;
    // The fractional part of index × 0.161803, scaled to a full turn, spreads the hues: index 1
    // gives about 1.02 radians, index 2 about 2.03.
    const double hue = std::fmod(index * 0.161803, 1.0) * 6.28318;
    // The sun's centre is given as a fraction of width and height: x lies in [0.2, 0.8) and y in
    // [0.25, 0.45).
    const double sunX = 0.2 + 0.6 * std::fmod(index * 0.37, 1.0), sunY = 0.25 + 0.2 * std::fmod(index * 0.53, 1.0);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = out.Row(height - 1 - y); // y from the top
        const double v = double(y) / height;
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            double r = 0.55 + 0.45 * std::cos(hue + v * 2.0), g = 0.55 + 0.45 * std::cos(hue + 2.1 + v * 1.5),
                   b = 0.6 + 0.4 * std::cos(hue + 4.2 - v);
            // The hill line wanders between 0.52 and 0.78 of the height (0.65 ± 0.08 ± 0.05); rows
            // past it are drawn as striped ground.
            const double hill = 0.65 + 0.08 * std::sin(u * 9.0 + index) + 0.05 * std::sin(u * 23.0 + 2 * index);
            if (v > hill) {
                const double stripe = 0.85 + 0.15 * std::sin((u + v) * 180.0);
                r = 0.25 * stripe;
                g = (0.45 + 0.2 * std::sin(index + u * 4)) * stripe;
                b = 0.2 * stripe;
            }
            // dx is scaled by 1.5 because u spans a width that is 1.5 times the height, so the
            // sun's disc keeps the same radius in both directions.
            const double dx = (u - sunX) * 1.5, dy = v - sunY, d = std::sqrt(dx * dx + dy * dy);
            if (d < 0.1) {
                // k is 0 at the rim (d = 0.1) and 1 from d = 0.09 inward, so d = 0.095 blends half
                // sun and half background: a soft edge 1% of the height wide.
                const double k = std::clamp((0.1 - d) / 0.01, 0.0, 1.0);
                r = r * (1 - k) + 1.0 * k;
                g = g * (1 - k) + 0.85 * k;
                b = b * (1 - k) + 0.4 * k;
            }
            uint8_t* p = row + ptrdiff_t(x) * 3;
            // Each pixel takes 3 bytes, blue first; adding 0.5 rounds to the nearest byte value
            // instead of truncating.
            p[0] = uint8_t(std::clamp(b, 0.0, 1.0) * 255.0 + 0.5);
            p[1] = uint8_t(std::clamp(g, 0.0, 1.0) * 255.0 + 0.5);
            p[2] = uint8_t(std::clamp(r, 0.0, 1.0) * 255.0 + 0.5);
        }
    }
    return true;
}

// A photograph slot on a page: an empty "immagine" with a bookmark.
void AddSlot(treeNode::CVelanzaTreeNode& album, treeNode::CPaginaTreeNode& page, float x, float y, float scale)
{
    // The slot starts with an empty path; FillSlots later puts a picture in it, and its bookmark
    // comes from the album's running counter.
    auto slot = std::make_unique<treeNode::CImgTreeNode>("immagine", &page, treeNode::kKindPhoto, "");
    slot->SetBookmark(album.NextBookmark());
    slot->SetPosition(x, y);
    slot->SetScale(scale, scale);
    page.AddChild(std::move(slot));
}

void SetBackground(treeNode::CPaginaTreeNode& page, float r, float g, float b)
{
    auto bg = std::make_unique<treeNode::CSfondoTreeNode>(&page);
    bg->red = r;
    bg->green = g;
    bg->blue = b;
    page.SetBackground(std::move(bg));
}

// A cover and three pages of 300 x 200 mm (1.5 page units wide).
void LayOut(treeNode::CVelanzaTreeNode& album)
{
    // Pages are added only until there are four, so pages the empty project already has are reused
    // rather than duplicated.
    while (album.PageCount() < 4)
        album.AddChild(std::make_unique<treeNode::CPaginaTreeNode>(&album));
    treeNode::CPaginaTreeNode& cover = *album.Page(0);
    cover.SetCover(true);
    SetBackground(cover, 0.12f, 0.16f, 0.3f);
    AddSlot(album, cover, -0.375f, 0.0f, 0.45f);
    AddSlot(album, cover, 0.375f, 0.0f, 0.45f);
    SetBackground(*album.Page(1), 0.95f, 0.93f, 0.88f);
    AddSlot(album, *album.Page(1), 0.0f, 0.0f, 0.8f);
    SetBackground(*album.Page(2), 0.2f, 0.2f, 0.22f);
    AddSlot(album, *album.Page(2), -0.37f, 0.0f, 0.45f);
    AddSlot(album, *album.Page(2), 0.37f, 0.0f, 0.45f);
    SetBackground(*album.Page(3), 1.0f, 1.0f, 1.0f);
    // A 2 × 2 grid; slots are added row by row, which is the order in which they receive pictures.
    for (float y : {0.24f, -0.24f})
        for (float x : {-0.36f, 0.36f})
            AddSlot(album, *album.Page(3), x, y, 0.42f);
    album.SetCurrentPageIndex(0);
}

int RunDemo(const cli::Args& input)
{
    cli::Args args = input;
    std::string templateFile, countText;
    const bool fromTemplate = cli::takeOption(args, "--template", templateFile);
    // Eight pictures by default; a value outside 1 to 100 fails before any file is written.
    int count = 8;
    if (cli::takeOption(args, "--pictures", countText)
        && (!cli::ParseNumber(countText, count) || count < 1 || count > 100))
        return Fail("--pictures must be 1 to 100: " + countText);
    if (args.size() != 1)
        return cli::usageError(kUsage);
    const fs::path parent = args[0];
    std::error_code ec;
    // This also creates PARENT, and a folder that already exists is not an error.
    fs::create_directories(parent / "pictures", ec);
    if (ec)
        return Fail("cannot make " + (parent / "pictures").string() + ": " + ec.message());

    std::vector<std::string> pictures;
    for (int i = 0; i < count; ++i) {
        imaging::CImage picture;
        const fs::path path = parent / "pictures" / ("photo" + std::to_string(i + 1) + ".jpg");
        // 2400 × 1600 is the 3:2 shape DrawPicture is meant for, saved as JPEG at quality 92.
        if (!DrawPicture(i, 2400, 1600, picture))
            return Fail("no memory for a picture");
        const imaging::ImageFileResult saved = imaging::SaveImage(picture, path.string(), imaging::kImageJpeg, 92);
        if (!saved)
            return Fail(saved.error);
        pictures.push_back(path.string());
        std::cerr << "orlimba-cli: demo: drew " << path.string() << "\n";
    }

    imaging::CCryptoEngine crypto;
    const app::Settings settings;
    // The same signing key the other commands read from the settings, loaded only after the
    // pictures exist.
    if (!crypto.AcquireProvider() || !crypto.LoadKey(QFile::encodeName(settings.KeyFile()).toStdString()))
        return Fail("signing key " + settings.KeyFile().toStdString() + ": " + crypto.GetErrorText());
    std::unique_ptr<model::CVelanzaDoc> doc;
    try {
        doc = fromTemplate ? model::CVelanzaDoc::CreateFromTemplate("Demo", parent.string(), templateFile, crypto)
                           : model::CVelanzaDoc::CreateEmpty("Demo", parent.string(), 300, 200, crypto);
    } catch (const model::CVelanzaException& e) {
        return Fail(e.Message() + (e.Detail().empty() ? std::string() : " " + e.Detail()));
    }
    // The new project's folder is locked without waiting. When that is refused, LockProject has
    // already printed why, and the document is closed unsaved.
    auto lock = cli::LockProject(doc->ProjectFolder(), "demo", false);
    if (!lock) {
        model::CVelanzaDoc::CloseProject(doc);
        return 1;
    }
    treeNode::CVelanzaTreeNode& album = doc->Root();
    std::vector<std::string> thumbs;
    // Pictures are imported in the order they were drawn, so thumbs[i] belongs to photo i+1; the
    // first import that fails ends the command.
    for (const auto& r : album.ImageList().ImportImageFiles(pictures, doc->ProjectFolder())) {
        if (!r.entry)
            return Fail("cannot import " + r.source + ": " + r.error);
        thumbs.push_back(r.entry->thumb);
    }
    if (!fromTemplate)
        LayOut(album);
    // This also makes sure a template that has no pages still gets one to fill.
    doc->AddPageWhenEmpty();
    // Slots are filled with the thumbnails in turn, starting from the first picture.
    model::FillSlots(album, thumbs, 0);
    album.SetStructureChanged(true);
    std::string error;
    if (!doc->SaveProject(&error))
        return Fail(doc->ProjectFolder() + ": " + error);
    // The project folder is the only line written to stdout, so a script can capture it; progress
    // goes to stderr.
    std::cout << doc->ProjectFolder() << "\n";
    return 0;
}

const cli::CliRegistration kDemo({"demo", std::string(kUsage) + "   make a demonstration album with drawn photographs",
                                  RunDemo});

} // namespace
