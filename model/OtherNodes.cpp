// Effects, backgrounds, project data, and building nodes from elements.
#include "model/Nodes.h"
#include "model/XmlText.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace treeNode {

// ---------------------------------------------------------------- effect

CEffectTreeNode::CEffectTreeNode(CTreeNode* parent, const std::string& pictureName)
    : CTreeNode(kKindEffect, parent)
    , m_pictureName(pictureName)
{}

CEffectTreeNode::CEffectTreeNode(const TiXmlElement* e, CTreeNode* parent)
    : CTreeNode(kKindEffect, parent)
{
    // Attributes absent from the element leave the member defaults. pers sets the flag only when
    // present: true for exactly 1, false for any other value.
    m_pictureName = model::ReadString(e, "name");
    model::ReadInt(e, "rotate", m_rotation);
    model::ReadInt(e, "mirror", m_mirror);
    int pers = 0;
    if (model::ReadInt(e, "pers", pers))
        m_personal = pers == 1;
    ReadChildElements(e);
}

void CEffectTreeNode::SaveXml(TiXmlNode* parentElement)
{
    // The element is named by Name() and handed to the parent with LinkEndChild, which gives
    // tinyxml ownership of it. Only attributes are written here.
    auto* element = new TiXmlElement(Name().c_str());
    parentElement->LinkEndChild(element);
    WriteAttributes(element);
}

void CEffectTreeNode::WriteAttributes(TiXmlElement* e)
{
    model::SetStringAttribute(e, "name", m_pictureName);
    model::SetIntAttribute(e, "rotate", m_rotation);
    model::SetIntAttribute(e, "mirror", m_mirror);
    // pers is written only when set, so a file without it reads back as not personal.
    if (m_personal)
        model::SetIntAttribute(e, "pers", 1);
}

NodePtr CEffectTreeNode::Clone(CTreeNode* newParent) const
{
    // Besides the picture name, the copy takes rotation, mirror and the personal flag.
    auto copy = std::make_unique<CEffectTreeNode>(newParent, m_pictureName);
    CloneBaseInto(*copy);
    copy->m_rotation = m_rotation;
    copy->m_mirror = m_mirror;
    copy->m_personal = m_personal;
    return copy;
}

void CEffectTreeNode::ReleaseGraphics()
{
    CTreeNode::ReleaseGraphics();
    // After the base release, the picture is marked as not loaded.
    m_loaded = false;
}

// ---------------------------------------------------------------- background

CSfondoTreeNode::CSfondoTreeNode(CTreeNode* parent)
    : CTreeNode(kKindBackground, parent)
{}

CSfondoTreeNode::CSfondoTreeNode(const TiXmlElement* e, CTreeNode* parent)
    : CTreeNode(kKindBackground, parent)
{
    // Missing colour attributes keep the member defaults.
    model::ReadFloatAttribute(e, "red", red);
    model::ReadFloatAttribute(e, "green", green);
    model::ReadFloatAttribute(e, "blue", blue);
    // At most one picture: the first picture element.
    for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
        NodeKind kind;
        if (!KindOfElement(c->Value(), kind) || (kind != kKindPhoto && kind != kKindLibraryImage))
            continue;
        if (NodePtr node = MakeNodeFromElement(c, this)) {
            AddChild(std::move(node), true);
            break;
        }
    }
}

void CSfondoTreeNode::WriteAttributes(TiXmlElement* e)
{
    model::SetRealAttribute(e, "red", red);
    model::SetRealAttribute(e, "green", green);
    model::SetRealAttribute(e, "blue", blue);
}

std::unique_ptr<CSfondoTreeNode> CSfondoTreeNode::CloneBackground(CTreeNode* newParent) const
{
    // Returns the concrete type so callers can keep it as a background; Clone wraps it as a plain
    // node.
    auto copy = std::make_unique<CSfondoTreeNode>(newParent);
    CloneBaseInto(*copy);
    copy->red = red;
    copy->green = green;
    copy->blue = blue;
    return copy;
}

NodePtr CSfondoTreeNode::Clone(CTreeNode* newParent) const { return CloneBackground(newParent); }

bool CSfondoTreeNode::HasImage() const { return Image() != nullptr; }

// The picture is the first child if that is an image node; otherwise the background has none.
CImgTreeNode* CSfondoTreeNode::Image() const { return dynamic_cast<CImgTreeNode*>(FirstChild()); }

void CSfondoTreeNode::SetImage(std::unique_ptr<CImgTreeNode> image)
{
    // Every existing child is removed first, so at most one picture remains. A null image leaves a
    // colour-only background.
    while (!m_children.empty())
        RemoveChildAt(0);
    if (!image)
        return;
    // Centred and unturned before the fit sizes it to cover the page.
    image->SetPosition(0.0f, 0.0f);
    image->SetRotation(0.0f);
    AddChild(std::move(image), true);
    FitImage();
}

void CSfondoTreeNode::FitImage()
{
    CImgTreeNode* image = Image();
    if (!image)
        return;
    constexpr float kPi = std::numbers::pi_v<float>;
    float a = image->GetRotation();
    // One turn is removed when the angle exceeds a full circle: 7 rad becomes about 0.72.
    if (std::fabs(a) > 2 * kPi)
        a -= std::copysign(2 * kPi, a);
    const float m = std::fabs(a);
    // Within 0.017453292 rad, about one degree, of a quarter or three-quarter turn, the picture
    // counts as sideways.
    const bool quarter = std::fabs(m - kPi / 2) <= 0.017453292f || std::fabs(m - 3 * kPi / 2) <= 0.017453292f;
    // The page's own shape (a page without one is taken as 2 x 1); turned a
    // quarter, the picture's width runs up the page.
    const float pageWidth =
            GetParent() && GetParent()->GetNaturalWidth() > 0.0f ? GetParent()->GetNaturalWidth() : 2.0f;
    // Example: page width 1.5 and an image 3 by 2, not turned, give tw 1.5, th 1 and scale
    // max(0.5, 0.5) = 0.5. An image 4 by 1 gets max(0.375, 1) = 1, so it is 4 wide and the page
    // cuts the sides.
    const float tw = quarter ? 1.0f : pageWidth;
    const float th = quarter ? pageWidth : 1.0f;
    const float nw = image->GetNaturalWidth(), nh = image->GetNaturalHeight();
    // A picture without a natural size keeps its scale.
    if (nw <= 0.0f || nh <= 0.0f)
        return;
    // One scale for both sides keeps the picture's aspect; the larger of the
    // two fits covers the page, centred, and the page cuts the rest.
    const float scale = std::max(tw / nw, th / nh);
    image->SetScale(scale, scale);
}

void CSfondoTreeNode::RotateBy(float angle)
{
    if (CImgTreeNode* image = Image()) {
        // A turn can change which page side the picture's width must cover, so the scale is fitted
        // again.
        image->RotateBy(angle);
        FitImage();
    }
}

void CSfondoTreeNode::SetRotation(float angle)
{
    if (CImgTreeNode* image = Image()) {
        // Refitted for the same reason as in RotateBy.
        image->SetRotation(angle);
        FitImage();
    }
}

const CImgColor* CSfondoTreeNode::GetColor() const
{
    const CImgTreeNode* image = Image();
    // Colour requests go to the picture. A background without one reports no colour and ignores
    // changes.
    return image ? image->GetColor() : nullptr;
}

void CSfondoTreeNode::SetColor(const CImgColor& color, bool previewOnly)
{
    if (CImgTreeNode* image = Image())
        image->SetColor(color, previewOnly);
}

void CSfondoTreeNode::SetAlpha(float alpha, bool previewOnly)
{
    if (CImgTreeNode* image = Image())
        image->SetAlpha(alpha, previewOnly);
}

void CSfondoTreeNode::RestoreColor()
{
    if (CImgTreeNode* image = Image())
        image->RestoreColor();
}

// ---------------------------------------------------------------- project data

CVariabileTreeNode::CVariabileTreeNode(CTreeNode* parent, const std::string& name, const std::string& v)
    : CTreeNode(kKindVariable, parent)
    , variableName(name)
    , value(v)
{}

CVariabileTreeNode::CVariabileTreeNode(const TiXmlElement* e, CTreeNode* parent)
    : CTreeNode(kKindVariable, parent)
{
    variableName = model::ReadString(e, "name");
    value = model::ReadString(e, "valore");
}

void CVariabileTreeNode::WriteAttributes(TiXmlElement* e)
{
    model::SetStringAttribute(e, "name", variableName);
    model::SetStringAttribute(e, "valore", value);
}

NodePtr CVariabileTreeNode::Clone(CTreeNode* newParent) const
{
    auto copy = std::make_unique<CVariabileTreeNode>(newParent, variableName, value);
    CloneBaseInto(*copy);
    return copy;
}

CDatiTreeNode::CDatiTreeNode(CTreeNode* parent)
    : CTreeNode(kKindData, parent)
{}

CDatiTreeNode::CDatiTreeNode(const TiXmlElement* e, CTreeNode* parent)
    : CTreeNode(kKindData, parent)
{
    // Only variables belong here.
    for (const TiXmlElement* c = e->FirstChildElement("variabile"); c; c = c->NextSiblingElement("variabile"))
        AddChild(std::make_unique<CVariabileTreeNode>(c, this), true);
}

// No attributes of its own; the data lives in the variable children.
void CDatiTreeNode::WriteAttributes(TiXmlElement*) {}

NodePtr CDatiTreeNode::Clone(CTreeNode* newParent) const
{
    auto copy = std::make_unique<CDatiTreeNode>(newParent);
    CloneBaseInto(*copy);
    return copy;
}

VariableList CDatiTreeNode::Variables() const
{
    // Name-value pairs in child order; children that are not variables are skipped.
    VariableList out;
    for (size_t i = 0; i < ChildCount(); ++i)
        if (auto* v = dynamic_cast<const CVariabileTreeNode*>(Child(i)))
            out.emplace_back(v->variableName, v->value);
    return out;
}

void CDatiTreeNode::SetVariables(const VariableList& variables)
{
    // Every child goes, variable or not, removed from the end. The list then becomes the new
    // children in its own order.
    while (ChildCount() > 0)
        RemoveChildAt(ChildCount() - 1);
    for (const auto& [name, value] : variables)
        AddChild(std::make_unique<CVariabileTreeNode>(this, name, value));
}

// ---------------------------------------------------------------- factory

NodePtr MakeNodeFromElement(const TiXmlElement* element, CTreeNode* parent)
{
    NodeKind kind;
    // A null element or an unknown element name gives null. An album takes its renderer from the
    // parent, or none without a parent.
    if (!element || !KindOfElement(element->Value(), kind))
        return nullptr;
    switch (kind) {
    case kKindPhoto: return std::make_unique<CImgTreeNode>(element, parent, kKindPhoto);
    case kKindLibraryImage: return std::make_unique<CImageTreeNode>(element, parent);
    case kKindFrame: return std::make_unique<CCorniceTreeNode>(element, parent);
    case kKindGroup: return std::make_unique<CGruppoTreeNode>(element, parent);
    case kKindText: return std::make_unique<CTestoTreeNode>(element, parent);
    case kKindEffect: return std::make_unique<CEffectTreeNode>(element, parent);
    case kKindBackground: return std::make_unique<CSfondoTreeNode>(element, parent);
    case kKindPage: return std::make_unique<CPaginaTreeNode>(element, parent);
    case kKindData: return std::make_unique<CDatiTreeNode>(element, parent);
    case kKindVariable: return std::make_unique<CVariabileTreeNode>(element, parent);
    case kKindAlbum: return std::make_unique<CVelanzaTreeNode>(element, parent ? parent->GetRenderer() : nullptr);
    }
    return nullptr;
}

} // namespace treeNode
