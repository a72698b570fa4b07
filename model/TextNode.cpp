// Three-dimensional texts.
#include "model/Nodes.h"
#include "model/XmlText.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>

namespace treeNode {

namespace {

// Puts the low byte of each channel into one word: red in bits 0-7, green in 8-15, blue in 16-23,
// and the top byte stays 0. For example, r=0x12, g=0x34, b=0x56 gives 0x563412. Out-of-range
// values wrap: 256 becomes 0 and -1 becomes 255.
uint32_t PackRgb(int r, int g, int b)
{
    return uint32_t(r & 0xFF) | (uint32_t(g & 0xFF) << 8) | (uint32_t(b & 0xFF) << 16);
}

// Each channel starts at 0, so a channel attribute that ReadInt does not fill counts as 0. The
// output is always overwritten, even when none of the three attributes exists.
void ReadRgb(const TiXmlElement* e, const char* r, const char* g, const char* b, uint32_t& out)
{
    int rv = 0, gv = 0, bv = 0;
    model::ReadInt(e, r, rv);
    model::ReadInt(e, g, gv);
    model::ReadInt(e, b, bv);
    out = PackRgb(rv, gv, bv);
}

// The inverse of PackRgb: writes each channel as 0-255 from its byte, so a colour read by ReadRgb
// and written back comes out unchanged.
void WriteRgb(TiXmlElement* e, const char* r, const char* g, const char* b, uint32_t v)
{
    model::SetIntAttribute(e, r, v & 0xFF);
    model::SetIntAttribute(e, g, (v >> 8) & 0xFF);
    model::SetIntAttribute(e, b, (v >> 16) & 0xFF);
}

} // namespace

// A new text starts at a scale of 0.1 in x and y and 1 in depth; position and rotation keep the
// defaults of the base members.
CTestoTreeNode::CTestoTreeNode(CTreeNode* parent)
    : CPlacedTreeNode(kKindText, parent)
{
    // A new text is a tenth of the page high.
    m_geom.scaleX = m_geom.scaleY = 0.1f;
    m_params.scaleZ = 1.0f;
}

CTestoTreeNode::CTestoTreeNode(const TiXmlElement* e, CTreeNode* parent)
    : CPlacedTreeNode(kKindText, parent)
{
    m_text = model::ReadString(e, "testo");
    // Unlike the new-text constructor, the scales start at 0 here, so only the file decides them.
    m_geom.scaleX = m_geom.scaleY = 0.0f;
    model::ReadReal(e, "pos_x", m_geom.x);
    model::ReadReal(e, "pos_y", m_geom.y);
    model::ReadReal(e, "scale_x", m_geom.scaleX);
    model::ReadReal(e, "scale_y", m_geom.scaleY);
    model::ReadReal(e, "scale_z", m_params.scaleZ);
    model::ReadReal(e, "rotation_x", m_params.rotationX);
    model::ReadReal(e, "rotation_y", m_params.rotationY);
    model::ReadReal(e, "rotation", m_geom.rotation);
    ReadRgb(e, "red", "green", "blue", m_params.color);
    model::ReadReal(e, "alpha", m_params.alpha);
    ReadRgb(e, "specular_red", "specular_green", "specular_blue", m_params.specularColor);
    // The file holds the highlight count as an integer while the parameters keep a float;
    // WriteAttributes truncates it back.
    int highlights = 0;
    model::ReadInt(e, "specular_highlights", highlights);
    m_params.specularHighlights = float(highlights);
    int shadow = 0;
    // Any nonzero value turns the shadow on.
    model::ReadInt(e, "shadow", shadow);
    m_params.shadow = shadow != 0;
    model::ReadReal(e, "light_distance", m_params.lightDistance);
    model::ReadReal(e, "light_position", m_params.lightPosition);
    model::ReadInt(e, "shadow_blur", m_params.shadowBlur);
    ReadRgb(e, "shadow_red", "shadow_green", "shadow_blue", m_params.shadowColor);
    model::ReadInt(e, "lfCharSet", m_font.charSet);
    model::ReadInt(e, "lfClipPrecision", m_font.clipPrecision);
    model::ReadInt(e, "lfEscapement", m_font.escapement);
    m_font.faceName = model::ReadString(e, "lfFaceName");
    model::ReadInt(e, "lfHeight", m_font.height);
    model::ReadInt(e, "lfItalic", m_font.italic);
    model::ReadInt(e, "lfOrientation", m_font.orientation);
    model::ReadInt(e, "lfOutPrecision", m_font.outPrecision);
    model::ReadInt(e, "lfPitchAndFamily", m_font.pitchAndFamily);
    model::ReadInt(e, "lfQuality", m_font.quality);
    model::ReadInt(e, "lfStrikeOut", m_font.strikeOut);
    model::ReadInt(e, "lfUnderline", m_font.underline);
    model::ReadInt(e, "lfWeight", m_font.weight);
    model::ReadInt(e, "lfWidth", m_font.width);
    ReadLockedLevel(e);
    // The colour seen in the view takes its alpha from the stored parameters. The shown colour
    // starts equal to it, so nothing appears to be in preview after loading.
    m_color.alpha = m_params.alpha;
    m_shownColor = m_color;
    // Children are read after this node's own attributes, and each one is built with this node as
    // its parent.
    ReadChildElements(e);
}

// Mirrors the loading constructor attribute by attribute, so the names here must stay the same as
// the ones read there. Locked and level come last through the same helper the base class uses.
void CTestoTreeNode::WriteAttributes(TiXmlElement* e)
{
    model::SetStringAttribute(e, "testo", m_text);
    model::SetRealAttribute(e, "pos_x", m_geom.x);
    model::SetRealAttribute(e, "pos_y", m_geom.y);
    model::SetRealAttribute(e, "scale_x", m_geom.scaleX);
    model::SetRealAttribute(e, "scale_y", m_geom.scaleY);
    model::SetRealAttribute(e, "scale_z", m_params.scaleZ);
    model::SetRealAttribute(e, "rotation_x", m_params.rotationX);
    model::SetRealAttribute(e, "rotation_y", m_params.rotationY);
    model::SetRealAttribute(e, "rotation", m_geom.rotation);
    WriteRgb(e, "red", "green", "blue", m_params.color);
    model::SetRealAttribute(e, "alpha", m_params.alpha);
    WriteRgb(e, "specular_red", "specular_green", "specular_blue", m_params.specularColor);
    const float h = m_params.specularHighlights;
    // Truncates toward zero, so 12.9 becomes 12 and -3.7 becomes -3. NaN and infinity are written
    // as 0, because converting them to an integer is undefined.
    model::SetIntAttribute(e, "specular_highlights", std::isfinite(h) ? (long long)std::trunc(h) : 0);
    model::SetIntAttribute(e, "shadow", m_params.shadow ? 1 : 0);
    model::SetRealAttribute(e, "light_distance", m_params.lightDistance);
    model::SetRealAttribute(e, "light_position", m_params.lightPosition);
    model::SetIntAttribute(e, "shadow_blur", m_params.shadowBlur);
    WriteRgb(e, "shadow_red", "shadow_green", "shadow_blue", m_params.shadowColor);
    model::SetIntAttribute(e, "lfCharSet", m_font.charSet);
    model::SetIntAttribute(e, "lfClipPrecision", m_font.clipPrecision);
    model::SetIntAttribute(e, "lfEscapement", m_font.escapement);
    model::SetStringAttribute(e, "lfFaceName", m_font.faceName);
    model::SetIntAttribute(e, "lfHeight", m_font.height);
    model::SetIntAttribute(e, "lfItalic", m_font.italic);
    model::SetIntAttribute(e, "lfOrientation", m_font.orientation);
    model::SetIntAttribute(e, "lfOutPrecision", m_font.outPrecision);
    model::SetIntAttribute(e, "lfPitchAndFamily", m_font.pitchAndFamily);
    model::SetIntAttribute(e, "lfQuality", m_font.quality);
    model::SetIntAttribute(e, "lfStrikeOut", m_font.strikeOut);
    model::SetIntAttribute(e, "lfUnderline", m_font.underline);
    model::SetIntAttribute(e, "lfWeight", m_font.weight);
    model::SetIntAttribute(e, "lfWidth", m_font.width);
    WriteLockedLevel(e);
}

// CloneBaseInto copies lock, container and level, and clones the children before the text fields
// overwrite the constructor defaults. The shown colour is reset to the committed colour, so a
// preview on the source does not carry over.
NodePtr CTestoTreeNode::Clone(CTreeNode* newParent) const
{
    auto copy = std::make_unique<CTestoTreeNode>(newParent);
    CloneBaseInto(*copy);
    copy->m_text = m_text;
    copy->m_font = m_font;
    copy->m_color = m_color;
    copy->m_shownColor = m_color;
    copy->m_params = m_params;
    copy->m_geom = m_geom;
    return copy;
}

// Only a committed colour changes the alpha that is saved. A preview changes the base-class colour
// state alone.
void CTestoTreeNode::SetColor(const CImgColor& color, bool previewOnly)
{
    CPlacedTreeNode::SetColor(color, previewOnly);
    if (!previewOnly)
        m_params.alpha = color.alpha;
}

// Same rule as SetColor: a preview alpha never reaches the saved parameters.
void CTestoTreeNode::SetAlpha(float alpha, bool previewOnly)
{
    CPlacedTreeNode::SetAlpha(alpha, previewOnly);
    if (!previewOnly)
        m_params.alpha = alpha;
}

} // namespace treeNode
