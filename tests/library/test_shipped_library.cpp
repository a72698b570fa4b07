// The graphics library and templates that ship in the program folder: every
// picture decodes in both resolutions, frames have the windows their
// photographs are put in, and every template opens, fills from a photo list
// and draws with each photograph showing where its slot is.
#include "imaging/ImageFile.h"
#include "model/HeadlessHost.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/Templates.h"
#include "render/D3DImage.h"
#include "render/D3DObj.h"
#include "render/SceneDraw.h"
#include "tests/common/TempFolder.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace treeNode;

namespace {

const fs::path kProgramFolder = ORLIMBA_BINARY_DIR;

bool IsWindowMap(const std::string& name) { return name.find(".msk.") != std::string::npos; }

// The file names of one resolution folder of a library.
std::set<std::string> FilesIn(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file())
            names.insert(entry.path().filename().string());
    return names;
}

std::vector<fs::path> TemplatesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".vzt")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// How many windows each frame has: the photographs of a template go into
// windows 0 .. count - 1. A frame without a window map is one window.
const std::map<std::string, size_t> kFrameWindows = {
        {"classica_oro.png", 1},    {"ovale_avorio.png", 1},    {"dittico_crema.png", 2},
        {"trittico_salvia.png", 3}, {"quattro_grafite.png", 4}, {"cuori_cipria.png", 2},
        {"istantanea.png", 1},      {"ghirlanda.png", 1},       {"pellicola.png", 3},
};

struct Shelf {
    const char* folder;
    size_t atLeast;
};
const Shelf kShelves[] = {{"frame", 8}, {"effect", 6}, {"image", 10}};

// Counts of fully transparent and fully opaque pixels of a decoded picture.
void AlphaExtremes(const imaging::CImage& img, int& clear, int& opaque)
{
    clear = opaque = 0;
    for (int y = 0; y < img.Height(); ++y) {
        const uint8_t* row = img.Row(y);
        for (int x = 0; x < img.Width(); ++x) {
            const uint8_t a = row[x * 4 + 3];
            clear += a == 0;
            opaque += a == 255;
        }
    }
}

} // namespace

TEST(ShippedLibrary, EveryPictureDecodesInBothResolutions)
{
    for (const Shelf& shelf : kShelves) {
        const fs::path root = kProgramFolder / shelf.folder;
        const std::set<std::string> high = FilesIn(root / "highres"), low = FilesIn(root / "lowres");
        EXPECT_EQ(high, low) << shelf.folder << ": every picture needs both resolutions";
        size_t pictures = 0;
        for (const std::string& name : high) {
            SCOPED_TRACE(std::string(shelf.folder) + "/" + name);
            pictures += !IsWindowMap(name);
            imaging::CImage hi, lo;
            const imaging::ImageLoadResult h = imaging::LoadImage(hi, (root / "highres" / name).string(), {1});
            const imaging::ImageLoadResult l = imaging::LoadImage(lo, (root / "lowres" / name).string(), {1});
            ASSERT_TRUE(h.ok) << h.error;
            ASSERT_TRUE(l.ok) << l.error;
            // The low-resolution copy is the same picture, smaller.
            EXPECT_LE(std::max(lo.Width(), lo.Height()), 1024);
            EXPECT_LE(lo.Width(), hi.Width());
            EXPECT_NEAR(double(lo.Width()) / lo.Height(), double(hi.Width()) / hi.Height(), 0.01);
            const bool isEffect = std::string(shelf.folder) == "effect";
            if (isEffect) {
                // A mask is grey without alpha: black hides the photograph,
                // 128 and more shows it whole.
                EXPECT_FALSE(h.fileHasAlpha);
                int black = 0, full = 0;
                for (int y = 0; y < hi.Height(); ++y)
                    for (int x = 0; x < hi.Width(); ++x) {
                        const uint8_t* px = hi.Row(y) + x * hi.Channels();
                        EXPECT_TRUE(px[0] == px[1] && px[1] == px[2]) << "not grey at " << x << "," << y;
                        black += px[1] == 0;
                        full += px[1] >= 128;
                        if (HasFailure())
                            return;
                    }
                EXPECT_GT(black, 0);
                EXPECT_GT(full, hi.Width() * hi.Height() / 5);
            } else {
                // Frames and clip-art lie over the page: they need see-through parts.
                ASSERT_TRUE(h.fileHasAlpha);
                ASSERT_EQ(hi.Channels(), 4);
                int clear = 0, opaque = 0;
                AlphaExtremes(hi, clear, opaque);
                EXPECT_GT(clear, 0);
                if (!IsWindowMap(name)) {
                    EXPECT_GT(opaque, 0);
                }
            }
        }
        EXPECT_GE(pictures, shelf.atLeast) << shelf.folder;
    }
}

TEST(ShippedLibrary, EveryFrameHasTheWindowsItsPhotographsGoIn)
{
    render::CD3DObj rc;
    std::string error;
    ASSERT_TRUE(rc.CreateOffscreen(64, 64, &error)) << error;
    std::set<std::string> frames;
    for (const std::string& name : FilesIn(kProgramFolder / "frame" / "highres"))
        if (!IsWindowMap(name))
            frames.insert(name);
    std::set<std::string> expected;
    for (const auto& [name, count] : kFrameWindows)
        expected.insert(name);
    EXPECT_EQ(frames, expected) << "a frame without a known window count, or a missing frame";
    size_t multi = 0;
    for (const auto& [name, count] : kFrameWindows) {
        for (const char* res : {"lowres", "highres"}) {
            const fs::path path = kProgramFolder / "frame" / res / name;
            render::CD3DImage picture(&rc);
            ASSERT_TRUE(picture.Load(path.string(), std::string(res) == "lowres", true, &error)) << error;
            EXPECT_EQ(picture.WindowValues().size(), count) << path;
        }
        multi += count > 1;
    }
    EXPECT_GE(multi, 3u);
    // Every window map belongs to a frame picture.
    for (const std::string& name : FilesIn(kProgramFolder / "frame" / "highres"))
        if (IsWindowMap(name)) {
            const std::string picture = name.substr(0, name.find(".msk.")) + name.substr(name.find(".msk.") + 4);
            EXPECT_TRUE(frames.count(picture)) << name;
        }
}

namespace {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// Landscape photographs of one flat colour each, in the preview folder of a
// project folder: where a photograph of a filled slot is drawn, its colour shows.
class PhotoShelf {
public:
    explicit PhotoShelf(int count)
    {
        fs::create_directories(folder / "img");
        for (int i = 0; i < count; ++i) {
            const QColor c = QColor::fromHsv((i * 137) % 360, 150 + (i % 3) * 40, 140 + (i % 4) * 30);
            const std::string name = "foto" + std::to_string(i) + ".png";
            QImage q(60, 40, QImage::Format_RGB32);
            q.fill(c);
            EXPECT_TRUE(q.save(QString::fromStdString((folder / "img" / name).string()), "PNG"));
            names.push_back(name);
            colours[name] = {c.red(), c.green(), c.blue()};
        }
    }
    testutil::TempFolder tmp;
    fs::path folder = tmp.path();
    std::vector<std::string> names;
    std::map<std::string, Rgb> colours;
};

// The photographs of a node's subtree (frame windows and groups included), in file order.
std::vector<CImgTreeNode*> PhotosOf(CTreeNode& node)
{
    NodeList nodes;
    node.CollectByKind(kKindPhoto, nodes);
    std::vector<CImgTreeNode*> photos;
    for (CTreeNode* n : nodes)
        if (auto* img = dynamic_cast<CImgTreeNode*>(n))
            photos.push_back(img);
    return photos;
}

// Library names an album uses: each must exist in both resolutions, and a
// frame's photographs must fill windows the frame has, every window once or more.
void ExpectLibraryNamesResolve(CVelanzaTreeNode& album)
{
    NodeList frames, effects, images;
    album.CollectByKind(kKindFrame, frames);
    album.CollectByKind(kKindEffect, effects);
    album.CollectByKind(kKindLibraryImage, images);
    auto exists = [](const char* folder, const std::string& name) {
        return fs::exists(kProgramFolder / folder / "lowres" / name)
               && fs::exists(kProgramFolder / folder / "highres" / name);
    };
    for (CTreeNode* n : frames) {
        auto* frame = dynamic_cast<CCorniceTreeNode*>(n);
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(exists("frame", frame->PictureName())) << frame->PictureName();
        EXPECT_TRUE(frame->IsMasked()) << frame->PictureName();
        const auto known = kFrameWindows.find(frame->PictureName());
        ASSERT_NE(known, kFrameWindows.end()) << frame->PictureName();
        std::set<int> levels;
        for (CImgTreeNode* photo : PhotosOf(*frame))
            levels.insert(photo->GetLevel());
        std::set<int> windows;
        for (size_t k = 0; k < known->second; ++k)
            windows.insert(int(k));
        EXPECT_EQ(levels, windows) << frame->PictureName();
    }
    for (CTreeNode* n : effects) {
        auto* effect = dynamic_cast<CEffectTreeNode*>(n);
        ASSERT_NE(effect, nullptr);
        EXPECT_TRUE(exists("effect", effect->PictureName())) << effect->PictureName();
    }
    for (CTreeNode* n : images) {
        auto* image = dynamic_cast<CImgTreeNode*>(n);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(exists("image", image->PictureName())) << image->PictureName();
    }
}

// Slots numbered 1, 2, 3, ... in file order, none filled yet.
void ExpectNumberedEmptySlots(CVelanzaTreeNode& album, size_t atLeast)
{
    const std::vector<CImgTreeNode*> photos = PhotosOf(album);
    EXPECT_GE(photos.size(), atLeast);
    for (size_t i = 0; i < photos.size(); ++i) {
        EXPECT_EQ(photos[i]->Bookmark(), int(i + 1));
        EXPECT_TRUE(photos[i]->PictureName().empty());
    }
}

// Draws every page of a filled album and checks that each photograph shows
// its own colour at its centre: no slot is hidden under a frame, clip-art or
// another photograph, nor cut away by its effect mask.
void ExpectPagesShowTheirPhotos(CVelanzaTreeNode& album, const PhotoShelf& shelf, const std::string& label)
{
    constexpr int kHeight = 300;
    for (int i = 0; i < album.PageCount(); ++i) {
        SCOPED_TRACE(label + ", page " + std::to_string(i + 1));
        CPaginaTreeNode* page = album.Page(i);
        const float aspect = page->GetNaturalWidth();
        const int width = int(std::lround(kHeight * aspect));
        render::CD3DObj rc;
        std::string error;
        ASSERT_TRUE(rc.CreateOffscreen(width, kHeight, &error)) << error;
        album.SetRenderContext(&rc);
        rc.SetZoom(1.0f, 1.0f);
        rc.SetPan(0.0f, 0.0f);
        rc.SetPixelsPerUnit(float(kHeight));
        page->SetShowOutline(false);
        page->SetShowFoldLines(false);
        render::SPageFrame frame;
        frame.clearColor = 0xFFFFFFFF;
        frame.neighbours = false;
        frame.selection = false;
        ASSERT_TRUE(render::RenderPageFrame(rc, album, i, frame));
        imaging::CImage img;
        ASSERT_TRUE(rc.ReadBack(img));
        EXPECT_TRUE(rc.MissingPictures().empty()) << rc.MissingPictures().front();
        for (CImgTreeNode* photo : PhotosOf(*page)) {
            const auto colour = shelf.colours.find(photo->PictureName());
            ASSERT_NE(colour, shelf.colours.end()) << "slot " << photo->Bookmark() << " not filled";
            const int col = int(std::floor((photo->GetX() / aspect + 0.5f) * float(width)));
            const int row = int(std::floor((0.5f - photo->GetY()) * float(kHeight)));
            ASSERT_TRUE(col >= 0 && col < width && row >= 0 && row < kHeight)
                    << "slot " << photo->Bookmark() << " off the page";
            const uint8_t* px = img.Row(kHeight - 1 - row) + col * 4;
            const Rgb want = colour->second;
            EXPECT_TRUE(std::abs(px[2] - want.r) <= 12 && std::abs(px[1] - want.g) <= 12
                        && std::abs(px[0] - want.b) <= 12)
                    << "slot " << photo->Bookmark() << " at (" << col << "," << row << "): got (" << int(px[2]) << ","
                    << int(px[1]) << "," << int(px[0]) << ") want (" << want.r << "," << want.g << "," << want.b << ")";
        }
        album.ReleaseGraphics();
        album.SetRenderContext(nullptr);
    }
}

class TemplateWorld {
public:
    TemplateWorld()
        : host(SLibraryFolders::InProgramFolder(kProgramFolder))
    {
        host.SetProjectFolder(shelf.folder);
        SetTreeNodeHelper(&host);
    }
    ~TemplateWorld() { SetTreeNodeHelper(nullptr); }

    PhotoShelf shelf{9};
    CHeadlessHost host;
};

} // namespace

TEST(ShippedTemplates, AlbumTemplatesOpenFillAndDrawEveryPage)
{
    const std::vector<fs::path> files = TemplatesIn(kProgramFolder / "Template");
    EXPECT_GE(files.size(), 3u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        TemplateWorld world;
        std::string error;
        auto album = model::LoadTemplate(file.string(), nullptr, &error);
        ASSERT_TRUE(album) << error;
        world.host.SetRoot(album.get());
        // A cover and ten pages or more.
        ASSERT_GE(album->PageCount(), 11);
        EXPECT_TRUE(album->Page(0)->IsCover());
        for (int i = 1; i < album->PageCount(); ++i)
            EXPECT_FALSE(album->Page(i)->IsCover()) << "page " << i + 1;
        ExpectNumberedEmptySlots(*album, 20);
        ExpectLibraryNamesResolve(*album);
        // Nine photographs go round the slots of the whole album.
        model::FillSlots(*album, world.shelf.names, 0);
        const std::vector<CImgTreeNode*> photos = PhotosOf(*album);
        for (size_t i = 0; i < photos.size(); ++i)
            EXPECT_EQ(photos[i]->PictureName(), world.shelf.names[i % world.shelf.names.size()]);
        ExpectPagesShowTheirPhotos(*album, world.shelf, file.filename().string());
        world.host.SetRoot(nullptr);
    }
}

TEST(ShippedTemplates, PageTemplatesDropOnAPageThatDrawsEveryPhoto)
{
    const std::vector<fs::path> files = TemplatesIn(kProgramFolder / "PageTemplate");
    EXPECT_GE(files.size(), 12u);
    std::set<size_t> photoCounts;
    bool framed = false, masked = false, plain = false;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::string error;
        auto tmpl = model::LoadTemplate(file.string(), nullptr, &error);
        ASSERT_TRUE(tmpl) << error;
        ASSERT_EQ(tmpl->PageCount(), 1);
        ASSERT_NE(tmpl->CurrentPage(), nullptr);
        ExpectNumberedEmptySlots(*tmpl, 1);
        ExpectLibraryNamesResolve(*tmpl);
        NodeList frames, effects;
        tmpl->CollectByKind(kKindFrame, frames);
        tmpl->CollectByKind(kKindEffect, effects);
        framed |= !frames.empty();
        masked |= !effects.empty();
        plain |= frames.empty() && effects.empty();
        photoCounts.insert(PhotosOf(*tmpl).size());

        // Dropped on the page of a new album and filled as "Completa Template" does.
        TemplateWorld world;
        CVelanzaTreeNode album(nullptr);
        album.SetPageSizeMm(300, 300);
        album.AddChild(std::make_unique<CPaginaTreeNode>(&album));
        album.SetCurrentPageIndex(0);
        world.host.SetRoot(&album);
        ASSERT_GT(model::DropPageTemplate(album, file.string(), &error), 0) << error;
        model::FillSlots(album, world.shelf.names, 0, 0);
        ExpectPagesShowTheirPhotos(album, world.shelf, file.filename().string());
        world.host.SetRoot(nullptr);
    }
    // One to six photographs a page, with and without frames and effects.
    for (size_t n = 1; n <= 6; ++n)
        EXPECT_TRUE(photoCounts.count(n)) << n << " photographs";
    EXPECT_TRUE(framed && masked && plain);
}
