/*
 * Draws an album's node tree through a CD3DObj context. DrawPage paints the background, clips the
 * flaps of extended pages, draws the children by kind through DrawNode, then draws the outline,
 * fold lines and selection overlays. Picture resources are made per context through
 * ImageResourcesOf and loaded on demand by LoadGraphics; full-resolution pictures are released
 * after each draw, so the next draw reads the file again. Masked frames draw their photographs
 * inside stencil windows that are marked and unmarked level by level. RenderPageFrame and
 * RenderPageThumbnail prepare the context and draw a page with shifted neighbours, and the
 * thumbnail puts back pan, zoom, raster state and the outline flags afterwards.
 */
#include "render/SceneDraw.h"

#include "model/FileNames.h"
#include "model/ImageList.h"
#include "model/ProjectSubfolder.h"
#include "model/TreeNodeHelper.h"
#include "render/D3DText.h"

#include <algorithm>

namespace render {

using namespace treeNode;

namespace {

// When this is null, texts are drawn by DrawTextNode.
TextDrawFunction g_textDraw = nullptr;

// The page quad: a unit square scaled to the page width by the world matrix.
void PageQuad(Vertex q[4])
{
    // Vertex order is top-left, top-right, bottom-left, bottom-right; u = i & 1 and v = i >> 1 put
    // v = 0 on the top row. The square spans ±0.5, and the world matrix stretches only x.
    const float xs[4] = {-0.5f, 0.5f, -0.5f, 0.5f};
    const float ys[4] = {0.5f, 0.5f, -0.5f, -0.5f};
    for (int i = 0; i < 4; ++i) {
        q[i].x = xs[i];
        q[i].y = ys[i];
        q[i].diffuse = 0xFFFFFFFF;
        q[i].u0 = float(i & 1);
        q[i].v0 = float(i >> 1);
    }
}

// Clip planes hiding the flaps of an extended page. firstBit is 0 for the
// background pair of bits and 2 for the content pair.
void SetFlapClipping(CD3DObj& rc, const CPaginaTreeNode& page, int firstBit)
{
    RasterState& s = rc.Device()->State();
    // The mask is cleared first so planes from an earlier call do not carry over, and new planes
    // are packed from index 0.
    s.clipPlaneMask = 0;
    const float W = page.GetNaturalWidth();
    // Bit firstBit of DrawingMode asks to clip the left flap, and bit firstBit + 1 the right flap.
    const bool left = (page.DrawingMode() >> firstBit) & 1;
    const bool right = (page.DrawingMode() >> (firstBit + 1)) & 1;
    int next = 0;
    // Each plane is (a, 0, 0, d) and bounds the page at x = −d / a.
    auto plane = [&](float a, float d) {
        s.clipPlanes[next][0] = a;
        s.clipPlanes[next][1] = 0.0f;
        s.clipPlanes[next][2] = 0.0f;
        s.clipPlanes[next][3] = d;
        s.clipPlaneMask |= 1u << next;
        ++next;
    };
    // Extension 1 has a left flap, 2 a right flap and 3 both. A 1.5× wide page has its fold at
    // ±W/6, leaving a flap of W/3; a 2× page has its folds at ±W/4. These match the fold lines in
    // DrawOutline.
    switch (page.Extension()) {
    case 1:
        if (left)
            plane(1.0f, W / 6.0f);
        break;
    case 2:
        if (right)
            plane(-1.0f, W / 6.0f);
        break;
    case 3:
        if (left)
            plane(1.0f, W / 4.0f);
        if (right)
            plane(-1.0f, W / 4.0f);
        break;
    default: break;
    }
}

void DrawBackground(CD3DObj& rc, CPaginaTreeNode& page)
{
    CGLDevice* device = rc.Device();
    const float W = page.GetNaturalWidth();
    // The whole raster state is saved and put back at the end, so the flap and edge planes set
    // here never reach the page content.
    const RasterState saved = device->State();
    SetFlapClipping(rc, page, 0);
    CSfondoTreeNode* background = page.Background();
    const bool picture = background && background->HasImage();
    DrawParams p;
    p.source = ColorSource::Diffuse;
    // Without a background picture the page is filled with the background colour clamped to 0..1,
    // or white when there is no background node.
    if (!picture) {
        const float r = background ? background->red : 1.0f;
        const float g = background ? background->green : 1.0f;
        const float b = background ? background->blue : 1.0f;
        p.material[0] = std::clamp(r, 0.0f, 1.0f);
        p.material[1] = std::clamp(g, 0.0f, 1.0f);
        p.material[2] = std::clamp(b, 0.0f, 1.0f);
        p.material[3] = 1.0f;
    }
    Vertex quad[4];
    PageQuad(quad);
    device->DrawQuad(quad, Mat4::Scaling(W, 1.0f, 1.0f), rc.View() * rc.Projection(), p);
    if (picture) {
        // The picture covers the page keeping its aspect; what passes the
        // page's edges is cut away.
        background->FitImage();
        RasterState& s = device->State();
        int next = 0;
        // Edge planes go into the first free slots after the flap planes; edges that do not fit in
        // kClipPlanes are dropped.
        while (next < kClipPlanes && (s.clipPlaneMask & (1u << next)))
            ++next;
        // The planes x = ±W/2 and y = ±0.5 are the edges of the page quad.
        const float edges[4][4] = {{1, 0, 0, W / 2}, {-1, 0, 0, W / 2}, {0, 1, 0, 0.5f}, {0, -1, 0, 0.5f}};
        for (const auto& edge : edges) {
            if (next >= kClipPlanes)
                break;
            std::copy(edge, edge + 4, s.clipPlanes[next]);
            s.clipPlaneMask |= 1u << next++;
        }
        for (const auto& child : background->Children())
            DrawNode(rc, *child, kDrawNormal, 0, true);
    }
    device->State() = saved;
}

void DrawOutline(CD3DObj& rc, const CPaginaTreeNode& page)
{
    CGLDevice* device = rc.Device();
    const float W = page.GetNaturalWidth();
    const Mat4 viewProj = rc.View() * rc.Projection();
    if (page.ShowOutline()) {
        // Five points, because the last one repeats the first to close the rectangle.
        const float strip[] = {-0.5f, 0.5f, 0.5f, 0.5f, 0.5f, -0.5f, -0.5f, -0.5f, -0.5f, 0.5f};
        device->DrawLineStrip(strip, 5, Mat4::Scaling(W, 1.0f, 1.0f) * viewProj, 0xFF000000);
    }
    if (page.ShowFoldLines()) {
        std::vector<float> folds;
        switch (page.Extension()) {
        // Extension 0 has one centre fold, extension 3 has the centre and ±W/4, and extensions 1
        // and 2 have ±W/6. The fold segment is only translated, not scaled, so it always runs over
        // y = ±0.5.
        case 0: folds = {0.0f}; break;
        case 3: folds = {0.0f, -W / 4.0f, W / 4.0f}; break;
        case 1:
        case 2: folds = {-W / 6.0f, W / 6.0f}; break;
        default: break;
        }
        const float fold[] = {0.0f, 0.5f, 0.0f, -0.5f};
        for (float x : folds)
            device->DrawLineStrip(fold, 2, Mat4::Translation(x, 0.0f, 0.0f) * viewProj, 0xFF000000);
    }
}

// Drops a node's own picture resources (not its children's) and its loaded flags.
void ReleaseOwn(CImgTreeNode& node)
{
    // Clearing the flags makes the next LoadGraphics load the picture again.
    node.SetRenderResources(nullptr);
    node.SetLoaded(false);
    node.SetHighResLoaded(false);
    node.SetGeometryLoaded(false);
}

std::string PicturePath(CImgTreeNode& node, bool lowResolution)
{
    CTreeNodeHelper* host = node.Host();
    // A node without a host gives an empty path.
    if (!host)
        return {};
    return host->GetPicturePath(node.Kind(), lowResolution, node.PictureName(), node.IsPersonal());
}

// Keeps the effect texture in step with the node's first child.
void SyncEffect(CD3DObj& rc, CImgTreeNode& node, CImageResources& res)
{
    // `res.effectPath` is the path last tried, and the effect's loaded flag means that it was
    // tried. A missing effect removes any effect that is still attached.
    CEffectTreeNode* effect = node.GetEffect();
    if (!effect) {
        if (!res.effectPath.empty()) {
            res.image.RemoveEffect();
            res.effectPath.clear();
        }
        return;
    }
    const bool lowRes = node.IsLowResolution();
    CTreeNodeHelper* host = node.Host();
    const std::string path =
            host ? host->GetPicturePath(kKindEffect, lowRes, effect->PictureName(), effect->IsPersonal())
                 : std::string();
    // The same path with the effect in place needs only the current rotation and mirror.
    if (path == res.effectPath && res.image.HasEffect()) {
        res.image.SetEffectTransform(effect->Rotation(), effect->Mirror());
        effect->SetLoaded(true);
        return;
    }
    if (effect->IsLoaded() && path == res.effectPath)
        return; // failed before; tried again after the next release
    res.effectPath = path;
    std::string why;
    // Any load failure is reported, but only while the context has a device.
    if (!res.image.LoadEffect(path, effect->Rotation(), effect->Mirror(), &why)) {
        res.image.RemoveEffect();
        if (rc.Device())
            rc.NoteMissingPicture(why.empty() ? "no effect file for \"" + effect->PictureName() + "\"" : why);
    }
    effect->SetLoaded(true);
}

// Loads a picture for window marking: geometry and window map only, unless
// the tree shows previews or the node is loaded anyway.
void LoadForMarking(CD3DObj& rc, CImgTreeNode& node)
{
    // Nodes that are shown as previews, or already loaded, take the full LoadGraphics path.
    if (node.IsLowResolution() || node.IsLoaded() || node.IsGeometryLoaded()) {
        LoadGraphics(rc, node);
        return;
    }
    CImageResources& res = ImageResourcesOf(rc, node);
    res.image.SetGeometry(node.Geometry());
    // Only the geometry flag is set here, so a later normal draw still does the full load.
    if (res.image.Load(PicturePath(node, false), false, true)) {
        node.SetNaturalSize(res.image.Aspect(), 1.0f);
        node.SetGeometryLoaded(true);
    }
}

// A picture node (photograph, library graphic, background picture) as one image.
void DrawPictureOf(CD3DObj& rc, CImgTreeNode& node, uint32_t mode, int window)
{
    // kDrawNoStencil is ignored only when comparing modes; Draw gets the full mode.
    const uint32_t m = mode & ~kDrawNoStencil;
    int useWindow = window;
    if (m == kDrawMarkWindow || m == kDrawUnmarkWindow) {
        LoadForMarking(rc, node);
    } else {
        LoadGraphics(rc, node);
        // Outside the marking modes, the picture is drawn at its own level, not at the window
        // passed in.
        useWindow = node.GetLevel();
    }
    auto* res = dynamic_cast<CImageResources*>(node.RenderResources());
    if (!res)
        return;
    res->image.SetGeometry(node.Geometry());
    if (m != kDrawMarkWindow && m != kDrawUnmarkWindow) {
        res->image.SetColor(node.ShownColor());
        // The effect is synchronised only once the picture itself has loaded.
        if (node.IsLoaded())
            SyncEffect(rc, node, *res);
    }
    res->image.Draw(mode, useWindow);
}

void DrawPictureNode(CD3DObj& rc, CImgTreeNode& node, uint32_t mode, int window)
{
    DrawPictureOf(rc, node, mode, window);
    // Full-resolution pictures live for one draw only.
    if (!node.IsLowResolution())
        ReleaseOwn(node);
}

// Effect children are left out, because the frame's picture draws them.
void DrawFrame(CD3DObj& rc, CCorniceTreeNode& frame, uint32_t mode, int window, bool drawSelection)
{
    const bool lowRes = frame.IsLowResolution();
    std::vector<CTreeNode*> photos;
    for (const auto& child : frame.Children())
        if (child->Kind() != kKindEffect)
            photos.push_back(child.get());
    // Unmasked frames draw their photographs first and the frame on top.
    if (!frame.IsMasked()) {
        for (CTreeNode* child : photos)
            DrawNode(rc, *child, mode, window, drawSelection);
        DrawPictureNode(rc, frame, mode, window);
        return;
    }
    if (!photos.empty()) {
        // Photographs are grouped by level, with the stable sort keeping child order inside a
        // level. For example, levels 2, 1, 2 give: mark 1, draw one photo, unmark 1, mark 2, draw
        // two photos, unmark 2.
        std::stable_sort(photos.begin(), photos.end(),
                         [](const CTreeNode* a, const CTreeNode* b) { return a->GetLevel() < b->GetLevel(); });
        int h = photos.front()->GetLevel();
        DrawPictureOf(rc, frame, kDrawMarkWindow, h);
        for (CTreeNode* child : photos) {
            if (child->GetLevel() != h) {
                DrawPictureOf(rc, frame, kDrawUnmarkWindow, h);
                h = child->GetLevel();
                DrawPictureOf(rc, frame, kDrawMarkWindow, h);
            }
            DrawNode(rc, *child, kDrawInsideWindow, child->GetLevel(), drawSelection);
        }
        DrawPictureOf(rc, frame, kDrawUnmarkWindow, h);
    }
    // The frame is drawn over its windows at its own level, keeping only the caller's
    // kDrawNoStencil bit.
    DrawPictureOf(rc, frame, kDrawFrameOverWindows | (mode & kDrawNoStencil), frame.GetLevel());
    // DrawPictureOf is used in place of DrawPictureNode so the frame's resources stay loaded
    // across every pass, and they are released only here.
    if (!lowRes)
        ReleaseOwn(frame);
}

// Pictures and texts carry their own geometry; any other node gets one built from its generic
// position, scale, rotation and size.
treeNode::CObjectGeometry GeometryOf(CTreeNode& node)
{
    if (auto* img = dynamic_cast<CImgTreeNode*>(&node))
        return img->Geometry();
    if (auto* text = dynamic_cast<CTestoTreeNode*>(&node))
        return text->Geometry();
    treeNode::CObjectGeometry g;
    g.x = node.GetX();
    g.y = node.GetY();
    g.scaleX = node.GetScaleX();
    g.scaleY = node.GetScaleY();
    g.rotation = node.GetRotation();
    g.naturalWidth = node.GetNaturalWidth();
    g.naturalHeight = node.GetNaturalHeight();
    return g;
}

} // namespace

void DrawSelectedMembers(CD3DObj& rc, CTreeNode& node)
{
    // Photographs picked inside a frame, and members picked inside a group
    // (with Alt), show their overlay too.
    if (node.Kind() != kKindFrame && node.Kind() != kKindGroup)
        return;
    // The recursion goes through every level of nested frames and groups, and stops at any other
    // kind.
    for (const auto& inner : node.Children()) {
        if (inner->IsSelected())
            DrawSelection(rc, *inner);
        DrawSelectedMembers(rc, *inner);
    }
}

CD3DSelection& CNodeResources::Selection()
{
    // The selection overlay is made on first use.
    if (!m_selection)
        m_selection = std::make_unique<CD3DSelection>(m_rc);
    return *m_selection;
}

void SetTextDrawFunction(TextDrawFunction fn) { g_textDraw = fn; }

CImageResources& ImageResourcesOf(CD3DObj& rc, CImgTreeNode& node)
{
    auto* res = dynamic_cast<CImageResources*>(node.RenderResources());
    // Resources are tied to one context. Clearing the flags makes LoadGraphics load the picture
    // again on this context.
    if (!res || !res->BelongsTo(rc)) {
        // Resources of another device (or none): start again on this one.
        node.SetLoaded(false);
        node.SetGeometryLoaded(false);
        node.SetHighResLoaded(false);
        auto made = std::make_unique<CImageResources>(&rc);
        res = made.get();
        node.SetRenderResources(std::move(made));
    }
    return *res;
}

bool LoadGraphics(CD3DObj& rc, CImgTreeNode& node, std::string* error)
{
    CImageResources& res = ImageResourcesOf(rc, node);
    // An early return happens only when the node's resources already belong to this context.
    if (node.IsLoaded())
        return true;
    const bool lowRes = node.IsLowResolution();
    res.image.SetGeometry(node.Geometry());
    bool ok;
    // A bookmark of at least 1 with no picture name draws a placeholder in place of a file.
    if (node.Bookmark() >= 1 && node.PictureName().empty()) {
        ok = res.image.LoadPlaceholder(node.Bookmark());
    } else {
        res.image.SetColor(node.ShownColor());
        // Photographs keep their reduced copy in the file; graphics (which may
        // be transparent, and live in the shared libraries) do not.
        res.image.SetKeepReducedCopy(node.Kind() == kKindPhoto);
        const std::string path = PicturePath(node, lowRes);
        std::string why;
        ok = res.image.Load(path, lowRes, false, &why);
        // Only full-resolution loads free the source after loading.
        if (ok && !lowRes)
            res.image.FreeSource();
        if (!ok) {
            // An empty path or an empty reason gets a generic message naming the picture.
            if (path.empty() || why.empty())
                why = "no picture file for \"" + node.PictureName() + "\"";
            if (path.empty() && node.Kind() == kKindPhoto && node.Host())
                // A photograph folder that is a link (or a file) gives no path.
                for (const char* folder : {velz_imagelist::kPreviewFolder, velz_imagelist::kReferenceFolder})
                    if (std::string problem = model::ProjectSubfolderProblem(
                                model::Utf8Path(node.Host()->GetProjectFolder()), folder);
                        !problem.empty())
                        why = "\"" + node.PictureName() + "\" not read: " + problem;
            rc.NoteMissingPicture(why);
            if (error)
                *error = why;
        }
    }
    if (!ok)
        return false;
    // The natural size is aspect × 1, so the height is always 1.
    node.SetNaturalSize(res.image.Aspect(), 1.0f);
    node.SetLoaded(true);
    node.SetHighResLoaded(!lowRes);
    // Clearing these makes SyncEffect load the effect again for the new picture.
    res.effectPath.clear();
    if (CEffectTreeNode* effect = node.GetEffect())
        effect->SetLoaded(false);
    SyncEffect(rc, node, res);
    return true;
}

void DrawSelection(CD3DObj& rc, CTreeNode& node)
{
    auto* res = dynamic_cast<CNodeResources*>(node.RenderResources());
    if (!res || !res->BelongsTo(rc)) {
        // Pictures get resources made on demand, and other nodes without resources on this context
        // draw no overlay.
        if (auto* img = dynamic_cast<CImgTreeNode*>(&node))
            res = &ImageResourcesOf(rc, *img);
        else
            return; // texts make their resources when they draw
    }
    CD3DSelection& sel = res->Selection();
    // CreateResources runs before every draw of the overlay.
    sel.CreateResources();
    sel.SetGeometry(GeometryOf(node));
    sel.Draw(true);
}

void DrawNode(CD3DObj& rc, CTreeNode& node, uint32_t mode, int window, bool drawSelection)
{
    // Without a device, nothing is drawn.
    if (!rc.Device())
        return;
    // Each kind is made by its own class, so the kind tells the class.
    switch (node.Kind()) {
    case kKindPage: DrawPage(rc, static_cast<CPaginaTreeNode&>(node), mode, window, drawSelection); break;
    case kKindFrame: DrawFrame(rc, static_cast<CCorniceTreeNode&>(node), mode, window, drawSelection); break;
    case kKindPhoto:
    case kKindLibraryImage: DrawPictureNode(rc, static_cast<CImgTreeNode&>(node), mode, window); break;
    case kKindText:
        if (g_textDraw)
            g_textDraw(rc, static_cast<CTestoTreeNode&>(node), mode, window);
        else
            DrawTextNode(rc, static_cast<CTestoTreeNode&>(node), mode, window);
        break;
    // An effect is skipped when reached directly.
    case kKindEffect: break; // drawn by its owner's picture
    case kKindGroup:
    // Groups and unknown kinds draw their children in order, with the same arguments.
    default:
        for (const auto& child : node.Children())
            DrawNode(rc, *child, mode, window, drawSelection);
        break;
    }
}

void DrawPage(CD3DObj& rc, CPaginaTreeNode& page, uint32_t mode, int window, bool drawSelection)
{
    CGLDevice* device = rc.Device();
    if (!device)
        return;
    device->FlushDeletions();
    DrawBackground(rc, page);
    // The content pair of flap bits applies here, after DrawBackground has put the state back.
    SetFlapClipping(rc, page, 2);
    for (const auto& child : page.Children())
        DrawNode(rc, *child, mode, window, drawSelection);
    // Clip planes are cleared so the outline and fold lines at the flap edges are not cut.
    device->State().clipPlaneMask = 0;
    DrawOutline(rc, page);
    if (!drawSelection)
        return;
    // Overlays are drawn after all the content, so they lie on top of it.
    for (const auto& child : page.Children()) {
        if (child->IsSelected())
            DrawSelection(rc, *child);
        DrawSelectedMembers(rc, *child);
    }
}

namespace {

// Draws a neighbour page shifted by dx in view units, without its outline.
void DrawNeighbour(CD3DObj& rc, CPaginaTreeNode& neighbour, float dx)
{
    const Mat4 saved = rc.View();
    const bool outline = neighbour.ShowOutline(), folds = neighbour.ShowFoldLines();
    rc.SetViewMatrix(saved * Mat4::Translation(dx, 0.0f, 0.0f));
    neighbour.SetShowOutline(false);
    neighbour.SetShowFoldLines(false);
    // Stencil levels are reset before each page, so the window marks of one page do not affect
    // another.
    rc.ResetStencilLevels();
    // The neighbour's own flags are turned off only for this draw and then put back.
    DrawNode(rc, neighbour, kDrawNormal, 0, true);
    neighbour.SetShowOutline(outline);
    neighbour.SetShowFoldLines(folds);
    rc.SetViewMatrix(saved);
}

} // namespace

bool RenderPageFrame(CD3DObj& rc, CVelanzaTreeNode& album, int pageIndex, const SPageFrame& frame)
{
    if (!rc.MakeCurrent())
        return false;
    rc.Clear(frame.clearColor);
    CPaginaTreeNode* page = album.Page(pageIndex);
    if (!page)
        return false;
    const float W = page->GetNaturalWidth();
    if (frame.neighbours) {
        // Bit 0 of DrawingMode shows the previous page and bit 1 the next one. The shift is W ×
        // zoomX × k, with k = 1/2 for an extension 3 neighbour and 1/3 otherwise. For example, W =
        // 3 at zoom 1 with an extension 0 neighbour gives −1.
        if ((page->DrawingMode() & 1) && pageIndex > 0)
            if (CPaginaTreeNode* prev = album.Page(pageIndex - 1)) {
                const float k = prev->Extension() == 3 ? 0.5f : 1.0f / 3.0f;
                DrawNeighbour(rc, *prev, -(W * rc.ZoomX() * k));
            }
        if ((page->DrawingMode() & 2) && pageIndex + 1 < album.PageCount())
            if (CPaginaTreeNode* next = album.Page(pageIndex + 1)) {
                const float k = next->Extension() == 3 ? 0.5f : 1.0f / 3.0f;
                DrawNeighbour(rc, *next, W * rc.ZoomX() * k);
            }
    }
    rc.ResetStencilLevels();
    DrawNode(rc, *page, kDrawNormal, 0, frame.selection);
    return true;
}

bool RenderPageThumbnail(CD3DObj& rc, CPaginaTreeNode& page, CPaginaTreeNode* previous, CPaginaTreeNode* next,
                         imaging::CImage& out, std::string* error)
{
    if (!rc.MakeCurrent()) {
        if (error)
            *error = "no device";
        return false;
    }
    CGLDevice* device = rc.Device();
    // The 256 × 128 target matches the 2:1 projection set below.
    auto target = device->CreateRenderTarget(256, 128, true, error);
    if (!target)
        return false;
    // These values are saved so that everything changed for the thumbnail can be put back
    // afterwards.
    const float panX = rc.PanX(), panY = rc.PanY(), zoomX = rc.ZoomX(), zoomY = rc.ZoomY();
    const bool outline = page.ShowOutline(), folds = page.ShowFoldLines();
    const RasterState savedState = device->State();

    device->BindTarget(target->Framebuffer(), 256, 128, true);
    page.SetShowOutline(true);
    page.SetShowFoldLines(true);
    rc.SetPan(0.0f, 0.0f);
    rc.SetZoom(0.9f, 0.9f);
    rc.SetProjection(2.0f, 1.0f);
    rc.ResetStencilLevels();
    device->FlushDeletions();
    device->Clear(0xFFDCDCDC, 1.0f, 0);
    const float W = page.GetNaturalWidth();
    // The neighbour shift here is the same as in RenderPageFrame, with the zoom fixed at 0.9.
    if (previous)
        DrawNeighbour(rc, *previous, -(W * 0.9f) / (previous->Extension() == 3 ? 2.0f : 3.0f));
    if (next)
        DrawNeighbour(rc, *next, (W * 0.9f) / (next->Extension() == 3 ? 2.0f : 3.0f));
    rc.ResetStencilLevels();
    DrawNode(rc, page, kDrawNormal, 0, true);
    // The image is read back before any state is restored.
    const bool ok = device->ReadBack(out);

    page.SetShowOutline(outline);
    page.SetShowFoldLines(folds);
    device->State() = savedState;
    rc.SetZoom(zoomX, zoomY);
    rc.SetPan(panX, panY);
    target.reset();
    // The context is made current again, and UpdateProjection replaces the 2:1 projection using
    // the zoom and pan restored above.
    rc.MakeCurrent();
    rc.UpdateProjection();
    if (!ok && error)
        *error = "cannot read the thumbnail back";
    return ok;
}

} // namespace render
