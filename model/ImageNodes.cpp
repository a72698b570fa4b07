// Photographs, library graphics, frames and groups.
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/XmlText.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>

namespace treeNode {

namespace {

// One Alt state for every frame and group, set through CCorniceTreeNode::SetAltHeld. While it is
// true, hit tests and rectangle selection report content one by one, and a masked frame moves
// without its children.
bool g_altHeld = false;

} // namespace

// ---------------------------------------------------------------- CImgTreeNode

CImgTreeNode::CImgTreeNode(CTreeNode* parent, NodeKind kind, const std::string& pictureName)
    : CPlacedTreeNode(kind, parent)
    , m_pictureName(pictureName)
{
    // Only groups and frames are containers. The other kinds of this class hold children only as
    // an effect.
    m_container = kind == kKindGroup || kind == kKindFrame;
    // A new photograph takes its crop geometry (cropX, cropY, ratio) from the project's entry for
    // its picture, when there is a parent and a name. A cut made by the crop tool therefore lands
    // with its crop values already set.
    if (kind == kKindPhoto && parent && !pictureName.empty()) {
        if (const velz_imagelist::CMImg* entry = parent->FindImage(pictureName)) {
            m_cropX = entry->cropX;
            m_cropY = entry->cropY;
            m_ratio = entry->ratio;
        }
    }
}

// The leading string is ignored; it only gives a second signature that builds the same node.
CImgTreeNode::CImgTreeNode(const std::string&, CTreeNode* parent, NodeKind kind, const std::string& pictureName)
    : CImgTreeNode(parent, kind, pictureName)
{}

// This delegates without a picture name, so the entry lookup in the main constructor does not run.
// Here crop values come only from the element's cropX, cropY and ratioH.
CImgTreeNode::CImgTreeNode(const TiXmlElement* element, CTreeNode* parent, NodeKind kind)
    : CImgTreeNode(parent, kind)
{
    m_pictureName = model::ReadString(element, "name");
    model::ReadInt(element, "bookmark", m_bookmark);
    // Scale and every colour channel are zeroed before the reads, so these fields start from 0 and
    // not from what the delegated constructor set.
    m_geom.scaleX = m_geom.scaleY = 0.0f;
    m_color.red = m_color.green = m_color.blue = m_color.brightness = 0.0f;
    m_color.contrast = m_color.saturation = m_color.alpha = 0.0f;
    model::ReadFloatAttribute(element, "pos_x", m_geom.x);
    model::ReadFloatAttribute(element, "pos_y", m_geom.y);
    model::ReadFloatAttribute(element, "scale_x", m_geom.scaleX);
    model::ReadFloatAttribute(element, "scale_y", m_geom.scaleY);
    model::ReadFloatAttribute(element, "rotation", m_geom.rotation);
    model::ReadFloatAttribute(element, "red", m_color.red);
    model::ReadFloatAttribute(element, "green", m_color.green);
    model::ReadFloatAttribute(element, "blue", m_color.blue);
    model::ReadFloatAttribute(element, "brightness", m_color.brightness);
    model::ReadFloatAttribute(element, "contrast", m_color.contrast);
    model::ReadFloatAttribute(element, "saturation", m_color.saturation);
    model::ReadFloatAttribute(element, "alpha", m_color.alpha);
    // m_personal changes only when "pers" is read. A value of 1 makes it true; any other read
    // value makes it false.
    int pers = 0;
    if (model::ReadInt(element, "pers", pers))
        m_personal = pers == 1;
    model::ReadFloatAttribute(element, "cropX", m_cropX);
    model::ReadFloatAttribute(element, "cropY", m_cropY);
    model::ReadFloatAttribute(element, "ratioH", m_ratio);
    ReadLockedLevel(element);
    // The shown colour starts equal to the stored colour. Previews change only m_shownColor.
    m_shownColor = m_color;
    // Children are read after this node's own attributes. The frame and group constructors can
    // then push their colour onto children that already exist.
    ReadChildElements(element);
}

void CImgTreeNode::WriteImageAttributes(TiXmlElement* element)
{
    // While renumbering, a photograph writes only a fresh bookmark and no "name". m_bookmark is
    // updated too, so the node keeps the new number.
    if (IsRenumbering() && m_kind == kKindPhoto) {
        m_bookmark = NextBookmark();
        model::SetIntAttribute(element, "bookmark", m_bookmark);
    } else {
        if (!m_pictureName.empty())
            model::SetStringAttribute(element, "name", m_pictureName);
        // A bookmark is written only when it is positive; 0 or below leaves the attribute out.
        if (m_bookmark > 0)
            model::SetIntAttribute(element, "bookmark", m_bookmark);
    }
    model::SetRealAttribute(element, "pos_x", m_geom.x);
    model::SetRealAttribute(element, "pos_y", m_geom.y);
    model::SetRealAttribute(element, "scale_x", m_geom.scaleX);
    model::SetRealAttribute(element, "scale_y", m_geom.scaleY);
    model::SetRealAttribute(element, "rotation", m_geom.rotation);
    model::SetRealAttribute(element, "red", m_color.red);
    model::SetRealAttribute(element, "green", m_color.green);
    model::SetRealAttribute(element, "blue", m_color.blue);
    model::SetRealAttribute(element, "brightness", m_color.brightness);
    model::SetRealAttribute(element, "contrast", m_color.contrast);
    model::SetRealAttribute(element, "saturation", m_color.saturation);
    model::SetRealAttribute(element, "alpha", m_color.alpha);
    // "pers" is written only when true. Crop values equal to 0 are left out.
    if (m_personal)
        model::SetIntAttribute(element, "pers", 1);
    if (m_cropX != 0.0f)
        model::SetRealAttribute(element, "cropX", m_cropX);
    if (m_cropY != 0.0f)
        model::SetRealAttribute(element, "cropY", m_cropY);
    if (m_ratio != 0.0f)
        model::SetRealAttribute(element, "ratioH", m_ratio);
    WriteLockedLevel(element);
}

void CImgTreeNode::WriteAttributes(TiXmlElement* element) { WriteImageAttributes(element); }

// m_shownColor is set from the stored m_color, so a preview-only colour on the original never
// reaches the copy.
void CImgTreeNode::CopyImageFieldsInto(CImgTreeNode& copy) const
{
    CloneBaseInto(copy);
    copy.m_pictureName = m_pictureName;
    copy.m_bookmark = m_bookmark;
    copy.m_geom = m_geom;
    copy.m_color = m_color;
    copy.m_shownColor = m_color;
    copy.m_personal = m_personal;
    copy.m_cropX = m_cropX;
    copy.m_cropY = m_cropY;
    copy.m_ratio = m_ratio;
}

NodePtr CImgTreeNode::Clone(CTreeNode* newParent) const
{
    // The copy is built without a picture name, so no entry lookup happens. Its crop values come
    // from the original through CopyImageFieldsInto.
    auto copy = std::make_unique<CImgTreeNode>(newParent, m_kind);
    CopyImageFieldsInto(*copy);
    return copy;
}

// Besides the base release, the three loaded flags are cleared, so the node counts as not loaded
// in every respect.
void CImgTreeNode::ReleaseGraphics()
{
    CTreeNode::ReleaseGraphics();
    m_loaded = false;
    m_highResLoaded = false;
    m_geometryLoaded = false;
}

// Each scale is the target size over the natural size, or the current scale when the natural size
// is 0. Example: natural 200×100 and target 400×300 give sx 2 and sy 3. With keepAspect false,
// both become 2.
void CImgTreeNode::SetFittedSize(bool keepAspect, float width, float height)
{
    float sx = m_geom.naturalWidth != 0.0f ? width / m_geom.naturalWidth : m_geom.scaleX;
    float sy = m_geom.naturalHeight != 0.0f ? height / m_geom.naturalHeight : m_geom.scaleY;
    if (!keepAspect)
        sx = sy = std::min(sx, sy);
    SetScale(sx, sy);
}

// The effect counts only when it is the first child. An effect anywhere else is not found.
CEffectTreeNode* CImgTreeNode::GetEffect() const
{
    CTreeNode* first = FirstChild();
    return first && first->Kind() == kKindEffect ? static_cast<CEffectTreeNode*>(first) : nullptr;
}

// Without an effect this does nothing. Otherwise the effect is marked unloaded so its changed
// rotation is not kept from before.
void CImgTreeNode::SetEffectRotation(int degrees)
{
    if (CEffectTreeNode* effect = GetEffect()) {
        effect->SetRotationDegrees(degrees);
        effect->SetLoaded(false);
    }
}

int CImgTreeNode::GetEffectRotation() const
{
    const CEffectTreeNode* effect = GetEffect();
    return effect ? effect->Rotation() : 0;
}

// As with rotation: no effect, no change. Otherwise the mirror code is set and the effect marked
// unloaded.
void CImgTreeNode::SetEffectMirror(int code)
{
    if (CEffectTreeNode* effect = GetEffect()) {
        effect->SetMirror(code);
        effect->SetLoaded(false);
    }
}

int CImgTreeNode::GetEffectMirror() const
{
    const CEffectTreeNode* effect = GetEffect();
    return effect ? effect->Mirror() : kMirrorNone;
}

// Any existing effect at index 0 is removed first. Passing null therefore just removes the effect.
void CImgTreeNode::SetEffect(std::unique_ptr<CEffectTreeNode> effect)
{
    if (GetEffect())
        RemoveChildAt(0);
    if (effect) {
        effect->SetLoaded(false);
        AddChild(std::move(effect), false);
    }
}

void CImgTreeNode::SetNaturalSize(float width, float height)
{
    // Equal sizes return early, so a background is refitted only when its natural size really
    // changes.
    if (m_geom.naturalWidth == width && m_geom.naturalHeight == height)
        return;
    m_geom.naturalWidth = width;
    m_geom.naturalHeight = height;
    // A background picture covers its page whatever its aspect turns out to be.
    if (auto* background = dynamic_cast<CSfondoTreeNode*>(m_parent))
        background->FitImage();
}

// This places the node over `other` by its crop geometry. Rotation is reset first so the later
// RotateBy ends at the other's angle. Example: other at (100,50), scale 2, cropX 10, cropY 5,
// ratio 0.5 gives position (120,60) and scale 1.
void CImgTreeNode::FitToObject(const CTreeNode& other)
{
    SetRotation(0.0f);
    const float ox = other.GetX(), oy = other.GetY();
    SetPosition(ox + other.GetScaleX() * m_cropX, oy + other.GetScaleY() * m_cropY);
    // A ratio of 0 means no crop ratio, so the scale is taken straight from the other object.
    const float p = m_ratio != 0.0f ? m_ratio : 1.0f;
    SetScale(other.GetScaleX() * p, other.GetScaleY() * p);
    const float a = other.GetRotation();
    if (a != 0.0f) {
        // The offset from the other's centre is turned by the other's angle, so the node keeps its
        // place on a rotated object.
        const float dx = m_geom.x - ox, dy = m_geom.y - oy;
        SetPosition(ox + std::cos(a) * dx - std::sin(a) * dy, oy + std::sin(a) * dx + std::cos(a) * dy);
        RotateBy(a);
    }
}

// ---------------------------------------------------------------- CImageTreeNode

CImageTreeNode::CImageTreeNode(CTreeNode* parent, const std::string& pictureName)
    : CImgTreeNode(parent, kKindLibraryImage, pictureName)
{}

CImageTreeNode::CImageTreeNode(const TiXmlElement* element, CTreeNode* parent)
    : CImgTreeNode(element, parent, kKindLibraryImage)
{}

NodePtr CImageTreeNode::Clone(CTreeNode* newParent) const
{
    auto copy = std::make_unique<CImageTreeNode>(newParent);
    CopyImageFieldsInto(*copy);
    return copy;
}

// ---------------------------------------------------------------- CCorniceTreeNode

CCorniceTreeNode::CCorniceTreeNode(CTreeNode* parent, const std::string& pictureName)
    : CImgTreeNode(parent, kKindFrame, pictureName)
{}

// "masked" changes m_masked only when it is read. Children were already read by the base
// constructor, so a non-neutral colour can be shown on them now.
CCorniceTreeNode::CCorniceTreeNode(const TiXmlElement* element, CTreeNode* parent)
    : CImgTreeNode(element, parent, kKindFrame)
{
    int masked = 0;
    if (model::ReadInt(element, "masked", masked))
        m_masked = masked != 0;
    if (!m_color.IsNeutral())
        ShowColorOnChildren();
}

void CCorniceTreeNode::WriteAttributes(TiXmlElement* element)
{
    WriteImageAttributes(element);
    // Unlike the optional attributes, "masked" is always written, as 0 or 1.
    model::SetIntAttribute(element, "masked", m_masked ? 1 : 0);
}

void CCorniceTreeNode::SetAltHeld(bool held) { g_altHeld = held; }
bool CCorniceTreeNode::AltHeld() { return g_altHeld; }

// A locked frame is skipped unless includeLocked. Children are tested with locked ones included
// while Alt is held. Their hits are reported only when Alt is held or the hit is already selected;
// the frame's own hits follow.
bool CCorniceTreeNode::HitTest(float x, float y, NodeList* hits, bool includeLocked)
{
    if (m_locked && !includeLocked)
        return false;
    bool any = false;
    for (auto& child : m_children) {
        NodeList childHits;
        child->HitTest(x, y, &childHits, g_altHeld || includeLocked);
        for (CTreeNode* h : childHits) {
            if (g_altHeld || h->IsSelected()) {
                if (hits)
                    hits->push_back(h);
                any = true;
            }
        }
    }
    // The frame's own test runs first inside the expression. It adds its hits after those of the
    // children and decides the result when it succeeds.
    return CPlacedTreeNode::HitTest(x, y, hits, includeLocked) || any;
}

// Same rules as HitTest, applied to the rectangle (x1,y1)-(x2,y2).
bool CCorniceTreeNode::SelectInRect(float x1, float y1, float x2, float y2, NodeList* hits, bool includeLocked)
{
    if (m_locked && !includeLocked)
        return false;
    bool any = false;
    for (auto& child : m_children) {
        NodeList childHits;
        child->SelectInRect(x1, y1, x2, y2, &childHits, g_altHeld || includeLocked);
        for (CTreeNode* h : childHits) {
            if (g_altHeld || h->IsSelected()) {
                if (hits)
                    hits->push_back(h);
                any = true;
            }
        }
    }
    return CPlacedTreeNode::SelectInRect(x1, y1, x2, y2, hits, includeLocked) || any;
}

// The window index comes from the renderer; 0 when there is none.
int CCorniceTreeNode::FrameWindowAt(float x, float y) { return m_render ? m_render->WindowAt(x, y) : 0; }

NodePtr CCorniceTreeNode::Clone(CTreeNode* newParent) const
{
    auto copy = std::make_unique<CCorniceTreeNode>(newParent);
    CopyImageFieldsInto(*copy);
    // m_masked is not among the shared image fields, so it is copied here.
    copy->m_masked = m_masked;
    return copy;
}

// ---------------------------------------------------------------- CGruppoTreeNode

CGruppoTreeNode::CGruppoTreeNode(CTreeNode* parent)
    : CImgTreeNode(parent, kKindGroup)
{}

CGruppoTreeNode::CGruppoTreeNode(const TiXmlElement* element, CTreeNode* parent)
    : CImgTreeNode(element, parent, kKindGroup)
{
    // m_container is already true for groups from the base constructor. A non-neutral group colour
    // is then pushed onto the members read before.
    m_container = true;
    if (!m_color.IsNeutral())
        RestoreColor();
}

// A group is hit where a member is. It reports its members that are
// selected and then itself; while Alt is held it reports the members under
// the point instead of itself, so that they can be picked one by one.
template<typename Test>
static bool GroupHits(CTreeNode& group, NodeList* hits, Test test)
{
    // Effect children are skipped. A member counts as hit even when none of its hits is reported,
    // because it is not selected and Alt is not held.
    bool any = false;
    for (const auto& member : group.Children()) {
        if (member->Kind() == kKindEffect)
            continue;
        NodeList memberHits;
        if (!test(*member, &memberHits))
            continue;
        any = true;
        for (CTreeNode* h : memberHits)
            if (hits && (g_altHeld || h->IsSelected()))
                hits->push_back(h);
    }
    // Without Alt, the group itself follows its members in the list. With Alt held it is left out,
    // so members can be picked alone.
    if (any && hits && !g_altHeld)
        hits->push_back(&group);
    return any;
}

bool CGruppoTreeNode::HitTest(float x, float y, NodeList* hits, bool includeLocked)
{
    if (m_locked && !includeLocked)
        return false;
    // Members are tested with locked ones included. Only the group's own lock decides whether it
    // can be hit.
    return GroupHits(*this, hits, [x, y](CTreeNode& member, NodeList* h) { return member.HitTest(x, y, h, true); });
}

bool CGruppoTreeNode::SelectInRect(float x1, float y1, float x2, float y2, NodeList* hits, bool includeLocked)
{
    if (m_locked && !includeLocked)
        return false;
    return GroupHits(*this, hits,
                     [=](CTreeNode& member, NodeList* h) { return member.SelectInRect(x1, y1, x2, y2, h, true); });
}

// Moves every member from its place in the group's old rectangle to the same
// place in the new one, and scales it with the rectangle.
static void RemapMembers(CTreeNode& group, const CObjectGeometry& before, const CObjectGeometry& after)
{
    // A zero old scale would divide by zero, so members are left as they are.
    if (before.scaleX == 0.0f || before.scaleY == 0.0f)
        return;
    const float fx = after.scaleX / before.scaleX;
    const float fy = after.scaleY / before.scaleY;
    const float turn = after.rotation - before.rotation;
    for (const auto& member : group.Children()) {
        if (member->Kind() == kKindEffect)
            continue;
        // The member's offset is turned back to the old rectangle's unrotated frame, stretched by
        // the scale ratio, then turned by the new rotation. Example: old at (0,0), scale 1; new at
        // (10,0), scale 2; a member at (5,0) goes to (20,0).
        const float dx = member->GetX() - before.x, dy = member->GetY() - before.y;
        const float c0 = std::cos(-before.rotation), s0 = std::sin(-before.rotation);
        const float u = (c0 * dx - s0 * dy) * fx;
        const float v = (s0 * dx + c0 * dy) * fy;
        const float c1 = std::cos(after.rotation), s1 = std::sin(after.rotation);
        const float nx = after.x + c1 * u - s1 * v, ny = after.y + s1 * u + c1 * v;
        if (fx != 1.0f || fy != 1.0f)
            member->ScaleBy(fx, fy);
        if (turn != 0.0f)
            member->RotateBy(turn);
        // The last move goes to the computed point from wherever ScaleBy and RotateBy left the
        // member, so their own movement does not add up.
        member->MoveBy(nx - member->GetX(), ny - member->GetY());
    }
}

void CGruppoTreeNode::ScaleBy(float fx, float fy)
{
    // The old geometry is kept before the base change, because RemapMembers needs both rectangles.
    const CObjectGeometry before = m_geom;
    CImgTreeNode::ScaleBy(fx, fy);
    RemapMembers(*this, before, m_geom);
}

void CGruppoTreeNode::SetScale(float sx, float sy)
{
    const CObjectGeometry before = m_geom;
    CImgTreeNode::SetScale(sx, sy);
    RemapMembers(*this, before, m_geom);
}

void CGruppoTreeNode::RotateBy(float angle)
{
    const CObjectGeometry before = m_geom;
    CImgTreeNode::RotateBy(angle);
    RemapMembers(*this, before, m_geom);
}

void CGruppoTreeNode::SetRotation(float angle)
{
    const CObjectGeometry before = m_geom;
    CImgTreeNode::SetRotation(angle);
    RemapMembers(*this, before, m_geom);
}

void CGruppoTreeNode::MoveBy(float dx, float dy)
{
    CImgTreeNode::MoveBy(dx, dy);
    // Every child moves, the effect child included.
    for (auto& member : m_children)
        member->MoveBy(dx, dy);
}

// Positioning goes through MoveBy so the members follow.
void CGruppoTreeNode::SetPosition(float x, float y) { MoveBy(x - m_geom.x, y - m_geom.y); }

void CGruppoTreeNode::DragHandle(int code, float dx, float dy, bool keepAspect)
{
    // The none and rotate handles change nothing. Other handles reshape the rectangle, and members
    // are remapped into it.
    const CObjectGeometry before = m_geom;
    if (code == kHandleNone || code == kHandleRotate)
        return;
    m_geom = DragHandleGeometry(m_geom, code, dx, dy, keepAspect);
    RemapMembers(*this, before, m_geom);
}

void CGruppoTreeNode::SetColor(const CImgColor& color, bool previewOnly)
{
    CImgTreeNode::SetColor(color, previewOnly);
    // Each member with a colour is shown, preview only, as the group's colour combined with its
    // own; its stored colour stays.
    for (auto& member : m_children)
        if (const CImgColor* own = member->GetColor())
            member->SetColor(imaging::CombineFrameColour(color, own), true);
}

void CGruppoTreeNode::SetAlpha(float alpha, bool previewOnly)
{
    CImgTreeNode::SetAlpha(alpha, previewOnly);
    // After the alpha change, the group's shown colour is pushed to the members again.
    SetColor(m_shownColor, true);
}

void CGruppoTreeNode::RestoreColor()
{
    CImgTreeNode::RestoreColor();
    for (auto& member : m_children)
        member->RestoreColor();
    // Members are restored first. A non-neutral group colour is then shown on them again.
    if (!m_color.IsNeutral())
        for (auto& member : m_children)
            if (const CImgColor* own = member->GetColor())
                member->SetColor(imaging::CombineFrameColour(m_color, own), true);
}

NodePtr CGruppoTreeNode::Clone(CTreeNode* newParent) const
{
    auto copy = std::make_unique<CGruppoTreeNode>(newParent);
    CopyImageFieldsInto(*copy);
    return copy;
}

void CImgTreeNode::FitRectToChildren()
{
    // The box gathers the children's bounds. With no children it stays inverted and the node is
    // left unchanged.
    SRect box;
    for (const auto& child : m_children)
        child->GetBounds(box, false);
    if (box.IsInverted())
        return;
    m_geom.x = (box.left + box.right) / 2;
    m_geom.y = (box.top + box.bottom) / 2;
    m_geom.rotation = 0.0f;
    // The scale makes the natural size cover the box. Example: natural 100×50 and box 200×100 give
    // 2 and 2. A natural size of 0 gives 1.
    m_geom.scaleX = m_geom.naturalWidth != 0.0f ? box.Width() / m_geom.naturalWidth : 1.0f;
    m_geom.scaleY = m_geom.naturalHeight != 0.0f ? box.Height() / m_geom.naturalHeight : 1.0f;
}

// ---------------------------------------------------------------- frame editing

bool CCorniceTreeNode::ChildrenFollow() const { return !(m_masked && g_altHeld); }

// Children follow unless the frame is masked and Alt is held; then the frame moves over its
// content alone.
void CCorniceTreeNode::MoveBy(float dx, float dy)
{
    CImgTreeNode::MoveBy(dx, dy);
    if (ChildrenFollow())
        for (auto& child : m_children)
            child->MoveBy(dx, dy);
}

void CCorniceTreeNode::SetPosition(float x, float y) { MoveBy(x - m_geom.x, y - m_geom.y); }

void CCorniceTreeNode::ScaleBy(float fx, float fy)
{
    const CObjectGeometry before = m_geom;
    CImgTreeNode::ScaleBy(fx, fy);
    if (!ChildrenFollow())
        return;
    // Non-effect children are scaled about the frame's old centre. Example: centre x 0, child at x
    // 10, factor 2 puts the child at x 20.
    for (auto& child : m_children) {
        if (child->Kind() == kKindEffect)
            continue;
        const float nx = before.x + (child->GetX() - before.x) * fx;
        const float ny = before.y + (child->GetY() - before.y) * fy;
        child->ScaleBy(fx, fy);
        child->MoveBy(nx - child->GetX(), ny - child->GetY());
    }
}

void CCorniceTreeNode::SetScale(float sx, float sy)
{
    const CObjectGeometry before = m_geom;
    CImgTreeNode::SetScale(sx, sy);
    // Children follow through the same remapping as group members, unless masked with Alt held.
    if (ChildrenFollow())
        RemapMembers(*this, before, m_geom);
}

void CCorniceTreeNode::RotateBy(float angle)
{
    const CObjectGeometry before = m_geom;
    CImgTreeNode::RotateBy(angle);
    if (ChildrenFollow())
        RemapMembers(*this, before, m_geom);
}

// Rotation goes through RotateBy with the difference, so the children turn with the frame.
void CCorniceTreeNode::SetRotation(float angle) { RotateBy(angle - m_geom.rotation); }

void CCorniceTreeNode::ShowColorOnChildren()
{
    // Each non-effect child is restored, then shown with the frame's shown colour combined with
    // the child's colour.
    for (auto& child : m_children) {
        if (child->Kind() == kKindEffect)
            continue;
        child->RestoreColor();
        child->SetColor(imaging::CombineFrameColour(m_shownColor, child->GetColor()), true);
    }
}

void CCorniceTreeNode::SetColor(const CImgColor& color, bool previewOnly)
{
    // After any colour change, the frame's shown colour is applied to its children again.
    CImgTreeNode::SetColor(color, previewOnly);
    ShowColorOnChildren();
}

void CCorniceTreeNode::SetAlpha(float alpha, bool previewOnly)
{
    // An alpha change also shows again on the children.
    CImgTreeNode::SetAlpha(alpha, previewOnly);
    ShowColorOnChildren();
}

void CCorniceTreeNode::RestoreColor()
{
    // Restoring the frame also restores the children and recombines them with the restored colour.
    CImgTreeNode::RestoreColor();
    ShowColorOnChildren();
}

} // namespace treeNode
