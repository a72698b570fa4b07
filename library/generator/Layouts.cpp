// Album and page templates: pages laid out with numbered photo slots, frames
// holding one photograph per window, effect masks and clip-art. The pages are
// built as scene trees and written by the program's own template writer, so
// every slot is numbered the way a template saved from the editor is.
//
// Layouts are written for any page shape: w is the page width in page units
// (page height 1, origin at the centre, y upwards). A free photo slot is a
// square placeholder of height h; a landscape photograph (3:2) put in it is
// h high and 1.5 h wide, so layouts leave room for that width.
#include "library/generator/Catalogue.h"

#include "model/Nodes.h"
#include "model/Templates.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

namespace libgen {

namespace {

using namespace treeNode;

// Width of a landscape photograph per unit of its height. Fit and Frame use it to leave room for a
// 3:2 picture that sits in a square slot.
constexpr double kLandscape = 1.5;

// Background colour as three float components. Background copies them unchanged into the
// background node's red, green and blue fields.
struct Rgb {
    float r, g, b;
};
const Rgb kIvory{0.98f, 0.96f, 0.92f}, kCream{0.95f, 0.92f, 0.86f}, kBlush{0.97f, 0.92f, 0.91f},
        kSage{0.90f, 0.92f, 0.88f}, kWhite{1.0f, 1.0f, 1.0f}, kCharcoal{0.22f, 0.22f, 0.24f},
        kTaupe{0.86f, 0.83f, 0.79f};

// Builds one page: it holds the page and the album's page width. Layouts call Background, then
// Photo, Frame, Art or Corners, and each call appends a child to the page in call order.
class PageMaker {
public:
    // The width is read from page 0's aspect, so every page of an album is laid out for the same
    // width. The page passed in must already belong to the album.
    PageMaker(CVelanzaTreeNode& album, CPaginaTreeNode& page)
        : m_page(page)
        , w(album.PageAspect(0))
    {}

    void Background(const Rgb& c)
    {
        // The new background node is parented to the page. SetBackground then takes over the node
        // through the moved unique_ptr.
        auto bg = std::make_unique<CSfondoTreeNode>(&m_page);
        bg->red = c.r;
        bg->green = c.g;
        bg->blue = c.b;
        m_page.SetBackground(std::move(bg));
    }

    // A free photo slot: centre, height, an optional effect mask, a turn in degrees.
    CImgTreeNode* Photo(double x, double y, double h, const std::string& effect = {}, double degrees = 0)
    {
        // A free slot is square: both scales are h, whatever photograph later fills it.
        return AddPhoto(m_page, x, y, h, h, effect, degrees);
    }

    // A frame of the given height with a photo slot in every window.
    void Frame(const std::string& file, double x, double y, double h, double degrees = 0)
    {
        // The window rects appear to be in frame units: height 1, width design.aspect, y growing
        // downwards. That is why x is centred by aspect/2 and y is flipped by 0.5 minus y.
        // Example: aspect 1.5, a window centred at (0.375, 0.5), h 0.6 gives dx = -0.225 and dy =
        // 0.
        const FrameDesign& design = FrameNamed(file);
        auto frame = std::make_unique<CCorniceTreeNode>(&m_page, file);
        frame->SetMasked(true);
        // The raw pointer is taken before the move, because moving empties the unique_ptr.
        CCorniceTreeNode* f = frame.get();
        m_page.AddChild(std::move(frame));
        // Degrees are turned into radians once. The same angle turns the window offsets and is
        // stored as the frame's rotation.
        const double a = degrees * M_PI / 180;
        for (size_t k = 0; k < design.windows.size(); ++k) {
            const QRectF& r = design.windows[k].rect;
            // The window's centre from the frame's centre, turned with the frame.
            const double dx = (r.center().x() - design.aspect / 2) * h, dy = (0.5 - r.center().y()) * h;
            // A standard 2D rotation of the offset (dx, dy) by angle a, then added to the frame
            // centre. This keeps each photo on its window when the frame is tilted.
            const double px = x + dx * std::cos(a) - dy * std::sin(a), py = y + dx * std::sin(a) + dy * std::cos(a);
            // Large enough that a photograph of either orientation covers
            // the window (the frame hides what lies beyond it).
            const double s = std::max(r.height() * h, r.width() * h * kLandscape) * 1.02;
            // The photo is a child of the frame, not of the page. Its level is the window index,
            // so slot k belongs to window k.
            AddPhoto(*f, px, py, s, s, {}, degrees)->SetLevel(int(k));
        }
        // The frame's own place last: its photographs are placed already.
        f->Geometry().x = float(x);
        f->Geometry().y = float(y);
        f->Geometry().scaleX = float(h);
        f->Geometry().scaleY = float(h);
        f->Geometry().rotation = float(a);
    }

    // Clip-art of the given height; negative flips mirror it.
    void Art(const std::string& file, double x, double y, double h, double degrees = 0, bool flipX = false,
             bool flipY = false)
    {
        ClipArtAspect(file); // refuses names the library does not have
        auto art = std::make_unique<CImageTreeNode>(&m_page, file);
        art->Geometry().x = float(x);
        art->Geometry().y = float(y);
        art->Geometry().scaleX = float(flipX ? -h : h);
        art->Geometry().scaleY = float(flipY ? -h : h);
        art->Geometry().rotation = float(degrees * M_PI / 180);
        m_page.AddChild(std::move(art));
    }
    // Clip-art width at height h, from the library's aspect. Example: aspect 2 at h = 0.1 gives
    // 0.2.
    double ArtWidth(const std::string& file, double h) const { return ClipArtAspect(file) * h; }

    // Gold corners in the four corners of the page, inset by m.
    void Corners(double h, double m)
    {
        // Centre of a corner piece whose outer edges sit m inside the page edges. Example: w =
        // 1.5, h = 0.2, m = 0.04 gives x = 0.75 - 0.04 - 0.1 = 0.61 and y = 0.36. The unflipped
        // piece goes top-left; the other three corners reuse it mirrored by flipX for the right
        // side and flipY for the bottom.
        const double x = w / 2 - m - h / 2, y = 0.5 - m - h / 2;
        Art("angolo_oro.png", -x, y, h);
        Art("angolo_oro.png", x, y, h, 0, true);
        Art("angolo_oro.png", -x, -y, h, 0, false, true);
        Art("angolo_oro.png", x, -y, h, 0, true, true);
    }

    // The height of a frame that fits in a box of bw x bh page units.
    static double FrameHeightIn(const std::string& file, double bw, double bh)
    {
        // The frame's width is aspect times its height, so the tighter of the two limits wins.
        // Example: aspect 2 in a 0.9 × 0.8 box gives min(0.8, 0.45) = 0.45.
        return std::min(bh, bw / FrameNamed(file).aspect);
    }

    // Public so layouts can read w and the page directly.
    CPaginaTreeNode& m_page;
    const double w; // page width in page units

private:
    // Shared by free slots, whose parent is the page, and frame slots, whose parent is the frame.
    // The effect name is checked before the node is attached, so an unknown name throws and the
    // unique_ptr frees the photo without touching parent.
    static CImgTreeNode* AddPhoto(CTreeNode& parent, double x, double y, double sx, double sy,
                                  const std::string& effect, double degrees)
    {
        auto photo = std::make_unique<CImgTreeNode>("immagine", &parent, kKindPhoto);
        photo->Geometry().x = float(x);
        photo->Geometry().y = float(y);
        photo->Geometry().scaleX = float(sx);
        photo->Geometry().scaleY = float(sy);
        photo->Geometry().rotation = float(degrees * M_PI / 180);
        if (!effect.empty()) {
            if (std::find(EffectNames().begin(), EffectNames().end(), effect) == EffectNames().end())
                throw std::runtime_error("no effect named " + effect);
            photo->SetEffect(std::make_unique<CEffectTreeNode>(photo.get(), effect));
        }
        // The pointer is kept before the move so the caller can still set the slot's level.
        CImgTreeNode* raw = photo.get();
        parent.AddChild(std::move(photo));
        return raw;
    }
};

// The largest slot height whose landscape photograph fits bw x bh.
double Fit(double bw, double bh) { return std::min(bh, bw / kLandscape); }

using Layout = std::function<void(PageMaker&)>;

// ---------------------------------------------------------------- layouts
// Each works on any page shape; the margins grow with the page.

void OneFull(PageMaker& p)
{
    p.Background(kWhite);
    // Fit returns the limit that binds. On a page with w = 1 it gives min(0.86, 0.9/1.5 = 0.6) =
    // 0.6; on w = 1.5 it gives 0.86.
    p.Photo(0, 0, Fit(p.w * 0.9, 0.86));
}

void OneGoldFrame(PageMaker& p)
{
    p.Background(kCream);
    p.Frame("classica_oro.png", 0, 0.02, PageMaker::FrameHeightIn("classica_oro.png", p.w * 0.86, 0.7));
    p.Art("fregio.png", 0, -0.41, std::min(0.08, p.w * 0.5 / 4));
}

void OneVignette(PageMaker& p)
{
    p.Background(kIvory);
    // Example: with w = 0.667, Fit(0.573, 0.66) = 0.382, so width binds on narrow pages.
    const double h = Fit(p.w * 0.86, 0.66);
    p.Photo(0, 0.06, h, "sfumato.png");
    p.Art("rametto.png", 0, -0.36, std::min(0.16, p.w * 0.5 / 2));
}

void TwoDiptych(PageMaker& p)
{
    p.Background(kIvory);
    p.Frame("dittico_crema.png", 0, 0, PageMaker::FrameHeightIn("dittico_crema.png", p.w * 0.92, 0.8));
}

void TwoStaggered(PageMaker& p)
{
    p.Background(kBlush);
    // Pages at least as wide as high get two photos offset diagonally. Example: w = 1 gives h =
    // 0.373; the slots at y = ±0.2 span 0.014..0.386 and -0.386..-0.014, so they do not touch
    // vertically. Narrower pages stack the two photos with only a small sideways shift.
    if (p.w >= 1.0) {
        const double h = Fit(p.w * 0.56, 0.42);
        p.Photo(-p.w * 0.2, 0.2, h);
        p.Photo(p.w * 0.2, -0.2, h);
        p.Art("cuori.png", p.w * 0.3, 0.28, 0.12);
    } else {
        const double h = Fit(p.w * 0.8, 0.36);
        p.Photo(-p.w * 0.08, 0.22, h);
        p.Photo(p.w * 0.08, -0.22, h);
    }
}

void TwoHearts(PageMaker& p)
{
    p.Background(kBlush);
    const double h = PageMaker::FrameHeightIn("cuori_cipria.png", p.w * 0.9, 0.62);
    p.Frame("cuori_cipria.png", 0, 0.06, h);
    // The rings sit below the frame. Its bottom edge is at 0.06 - h/2; example h = 0.62 puts that
    // edge at -0.25 and the art centre at -0.34.
    p.Art("fedi.png", 0, 0.06 - h / 2 - 0.09, 0.14);
}

void ThreeTriptych(PageMaker& p)
{
    p.Background(kSage);
    p.Frame("trittico_salvia.png", 0, 0, PageMaker::FrameHeightIn("trittico_salvia.png", p.w * 0.92, 0.8));
}

void ThreeFilm(PageMaker& p)
{
    p.Background(kTaupe);
    const double h = PageMaker::FrameHeightIn("pellicola.png", p.w * 0.96, 0.4);
    // The -3° turn is passed to Frame, which turns the window slots with it.
    p.Frame("pellicola.png", 0, 0.1, h, -3);
    p.Art("stelline.png", p.w * 0.3, -0.3, 0.18);
}

void ThreeMixed(PageMaker& p)
{
    p.Background(kWhite);
    // One large slot on top and two smaller ones side by side below it.
    const double big = Fit(p.w * 0.8, 0.46);
    p.Photo(0, 0.22, big);
    const double small = Fit(p.w * 0.42, 0.3);
    p.Photo(-p.w * 0.23, -0.27, small);
    p.Photo(p.w * 0.23, -0.27, small);
}

void FourGrid(PageMaker& p)
{
    p.Background(kCharcoal);
    p.Frame("quattro_grafite.png", 0, 0, PageMaker::FrameHeightIn("quattro_grafite.png", p.w * 0.92, 0.9));
}

void FourOvals(PageMaker& p)
{
    p.Background(kIvory);
    const double h = Fit(p.w * 0.44, 0.4);
    const double dx = p.w * 0.24, dy = 0.22;
    // i % 2 picks right for odd i and i < 2 picks the top row. Slots are therefore created
    // top-left, top-right, bottom-left, bottom-right. The art is added after them, at the centre.
    for (int i = 0; i < 4; ++i)
        p.Photo(i % 2 ? dx : -dx, i < 2 ? dy : -dy, h, "cerchio.png");
    p.Art("fiori.png", 0, 0, 0.16);
}

void FiveCentre(PageMaker& p)
{
    p.Background(kCream);
    const double small = Fit(p.w * 0.4, 0.3);
    const double dx = p.w * 0.25, dy = 0.28;
    for (int i = 0; i < 4; ++i)
        p.Photo(i % 2 ? dx : -dx, i < 2 ? dy : -dy, small, "angoli_morbidi.png");
    // The centre photo is added last, so it is the fifth slot after the four corners.
    p.Photo(0, 0, Fit(p.w * 0.5, 0.36), "angoli_morbidi.png");
}

void SixGrid(PageMaker& p)
{
    p.Background(kWhite);
    // Three columns when w ≥ 1.2, otherwise two; rows fill out six slots. Example: w = 1.5 gives
    // cw = 0.45, rh = 0.43 and h = min(0.396, 0.282) = 0.282, with centres x = -0.45, 0, 0.45 and
    // y = ±0.215. Slots are filled row by row from the top.
    const int cols = p.w >= 1.2 ? 3 : 2, rows = 6 / cols;
    const double cw = p.w * 0.9 / cols, rh = 0.86 / rows;
    const double h = Fit(cw * 0.94, rh * 0.92);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            p.Photo((c - (cols - 1) / 2.0) * cw, ((rows - 1) / 2.0 - r) * rh, h);
}

void OneInstant(PageMaker& p)
{
    p.Background(kTaupe);
    const double h = std::min(0.7, PageMaker::FrameHeightIn("istantanea.png", p.w * 0.8, 0.7));
    // Moved left by 5% of the width and turned 4°; Frame carries the turn to the slots.
    p.Frame("istantanea.png", -p.w * 0.05, 0.03, h, 4);
    p.Art("petali.png", p.w * 0.2, -0.28, 0.3);
}

void OneWreath(PageMaker& p)
{
    p.Background(kIvory);
    p.Frame("ghirlanda.png", 0, 0.02, std::min(0.8, p.w * 0.86));
    p.Art("farfalla.png", p.w * 0.3, 0.36, 0.12, 18);
}

void OneOval(PageMaker& p)
{
    p.Background(kCream);
    p.Frame("ovale_avorio.png", 0, 0, std::min(0.84, p.w * 0.9 / 0.75));
}

void OneTorn(PageMaker& p)
{
    p.Background(kTaupe);
    p.Photo(0, 0.04, Fit(p.w * 0.84, 0.7), "bordo_strappato.png", -2);
    p.Art("fregio.png", 0, -0.4, std::min(0.08, p.w * 0.4 / 4));
}

void OneBrush(PageMaker& p)
{
    p.Background(kWhite);
    p.Photo(0, 0, Fit(p.w * 0.92, 0.8), "pennellata.png");
}

void TwoDeckled(PageMaker& p)
{
    p.Background(kSage);
    // Wide pages place the two deckled photos side by side, tilted opposite ways. Other pages
    // stack them with a smaller tilt.
    if (p.w >= 1.2) {
        const double h = Fit(p.w * 0.44, 0.6);
        p.Photo(-p.w * 0.23, 0, h, "bordo_dentellato.png", -3);
        p.Photo(p.w * 0.23, 0, h, "bordo_dentellato.png", 3);
    } else {
        const double h = Fit(p.w * 0.86, 0.4);
        p.Photo(0, 0.22, h, "bordo_dentellato.png", -2);
        p.Photo(0, -0.22, h, "bordo_dentellato.png", 2);
    }
}

void OneHeartDove(PageMaker& p)
{
    p.Background(kBlush);
    p.Photo(0, 0.02, Fit(p.w * 0.8, 0.72), "cuore.png");
    p.Art("colomba.png", p.w * 0.32, 0.34, 0.16, -8);
}

// ---------------------------------------------------------------- covers

void CoverClassic(PageMaker& p)
{
    p.Background(kIvory);
    // Corner size is capped at 0.2 and shrinks with narrow pages; the 0.04 inset applies on all
    // four sides.
    p.Corners(std::min(0.2, p.w * 0.2), 0.04);
    p.Frame("ovale_avorio.png", 0, 0.06, std::min(0.66, p.w * 0.7 / 0.75));
    p.Art("fedi.png", 0, -0.38, 0.12);
}

void CoverRomantic(PageMaker& p)
{
    p.Background(kBlush);
    p.Frame("ghirlanda.png", 0, 0.04, std::min(0.76, p.w * 0.8));
    // Mirror pair: the left dove is flipped and turned +10°, the right one unflipped and turned
    // -10°.
    p.Art("colomba.png", -p.w * 0.32, 0.3, 0.16, 10, true);
    p.Art("colomba.png", p.w * 0.32, 0.3, 0.16, -10);
    p.Art("fiocco.png", 0, -0.4, 0.12);
}

void CoverModern(PageMaker& p)
{
    p.Background(kCharcoal);
    p.Photo(0, 0.08, Fit(p.w * 0.86, 0.66), "angoli_morbidi.png");
    p.Art("fregio.png", 0, -0.38, std::min(0.08, p.w * 0.7 / 4));
}

// ---------------------------------------------------------------- files

struct PageTemplateDef {
    // File name, written under the PageTemplate folder.
    const char* file;
    Layout layout;
};

// Each entry becomes its own one-page template file.
const PageTemplateDef kPageTemplates[] = {
        {"01 Una foto.vzt", OneFull},
        {"02 Cornice oro.vzt", OneGoldFrame},
        {"03 Foto sfumata.vzt", OneVignette},
        {"04 Ovale avorio.vzt", OneOval},
        {"05 Ghirlanda.vzt", OneWreath},
        {"06 Istantanea.vzt", OneInstant},
        {"07 Bordo strappato.vzt", OneTorn},
        {"08 Pennellata.vzt", OneBrush},
        {"09 Cuore e colomba.vzt", OneHeartDove},
        {"10 Dittico.vzt", TwoDiptych},
        {"11 Due foto sfalsate.vzt", TwoStaggered},
        {"12 Due cuori.vzt", TwoHearts},
        {"13 Due foto dentellate.vzt", TwoDeckled},
        {"14 Trittico.vzt", ThreeTriptych},
        {"15 Pellicola.vzt", ThreeFilm},
        {"16 Tre foto.vzt", ThreeMixed},
        {"17 Quattro foto.vzt", FourGrid},
        {"18 Quattro ovali.vzt", FourOvals},
        {"19 Cinque foto.vzt", FiveCentre},
        {"20 Sei foto.vzt", SixGrid},
};

struct AlbumDef {
    const char* file;
    // Page size in millimetres, passed to SetPageSizeMm.
    int widthMm, heightMm;
    Layout cover;
    // Laid out in this order after the cover, one page each.
    std::vector<Layout> pages;
};

// The same layout functions serve every album; only the page width they read changes.
const AlbumDef kAlbums[] = {
        {"Album 30x30 Classico.vzt",
         300,
         300,
         CoverClassic,
         {OneGoldFrame, TwoDiptych, OneVignette, ThreeMixed, FourGrid, OneOval, TwoStaggered, ThreeTriptych, FiveCentre,
          OneTorn, SixGrid, TwoHearts}},
        {"Album 30x20 Romantico.vzt",
         300,
         200,
         CoverRomantic,
         {OneHeartDove, TwoHearts, OneWreath, TwoDeckled, ThreeFilm, OneVignette, FourOvals, TwoDiptych, OneInstant,
          ThreeTriptych, SixGrid, OneBrush}},
        {"Album 20x30 Moderno.vzt",
         200,
         300,
         CoverModern,
         {OneFull, TwoStaggered, OneBrush, ThreeMixed, OneInstant, TwoDeckled, FourOvals, OneTorn, SixGrid, OneVignette,
          FiveCentre, OneGoldFrame}},
};

std::unique_ptr<CVelanzaTreeNode> NewAlbum(int widthMm, int heightMm)
{
    // An album node with no parent; it owns the pages added to it.
    auto album = std::make_unique<CVelanzaTreeNode>(nullptr);
    album->SetPageSizeMm(widthMm, heightMm);
    return album;
}

// The page is appended to the album, which then owns it. The returned reference stays valid while
// the album lives.
CPaginaTreeNode& NewPage(CVelanzaTreeNode& album)
{
    auto page = std::make_unique<CPaginaTreeNode>(&album);
    CPaginaTreeNode& ref = *page;
    album.AddChild(std::move(page));
    return ref;
}

void Write(const CVelanzaTreeNode& album, const fs::path& path, bool pageOnly)
{
    // The folders are created first so that saving into a new tree does not fail.
    fs::create_directories(path.parent_path());
    std::string error;
    // SaveTemplate reports failure through its return value and the error string; this turns that
    // into an exception naming the path.
    if (!model::SaveTemplate(album, path.string(), pageOnly, &error))
        throw std::runtime_error("cannot write " + path.string() + ": " + error);
}

} // namespace

// Adds a single job that writes every page and album template in sequence. root is captured by
// value so the job can run after this call returns.
void AddTemplateJobs(const fs::path& root, std::vector<Job>& jobs)
{
    jobs.push_back([root] {
        // Page templates are square pages: dropped on a page of another
        // shape they keep their sizes around its centre.
        for (const PageTemplateDef& def : kPageTemplates) {
            // Each page template gets its own 300×300 album holding only that page.
            auto album = NewAlbum(300, 300);
            PageMaker maker(*album, NewPage(*album));
            def.layout(maker);
            album->SetCurrentPageIndex(0);
            // pageOnly is true, so the page is written as a page template rather than a whole
            // album.
            Write(*album, root / "PageTemplate" / def.file, true);
        }
        for (const AlbumDef& def : kAlbums) {
            auto album = NewAlbum(def.widthMm, def.heightMm);
            // The cover is created first so it is page 0, the page PageMaker reads the width from.
            CPaginaTreeNode& cover = NewPage(*album);
            cover.SetCover(true);
            PageMaker coverMaker(*album, cover);
            def.cover(coverMaker);
            for (const Layout& layout : def.pages) {
                PageMaker maker(*album, NewPage(*album));
                layout(maker);
            }
            // Page 0 (the cover) is made current before the album is written.
            album->SetCurrentPageIndex(0);
            Write(*album, root / "Template" / def.file, false);
        }
    });
}

} // namespace libgen
