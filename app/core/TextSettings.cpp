#include "app/core/TextSettings.h"

#include <cmath>
#include <numbers>

namespace app {

namespace {

constexpr double kDegrees = 57.295776; // radians to degrees, as the dialog reads them back

// A stored value in dialog units, its fraction dropped. A value that the
// dialog itself wrote (a whole number that came back through float scaling
// a hair below it, 0.29 x 100 = 28.99998) is that whole number, so opening a
// text and pressing OK changes nothing.
int Truncated(double v)
{
    const double whole = std::round(v);
    return int(std::abs(v - whole) < 1e-3 ? whole : std::trunc(v));
}

} // namespace

treeNode::SLogFont FontOf(const TextSettings& s)
{
    treeNode::SLogFont f;
    f.height = 72;
    f.weight = s.bold ? 700 : 400;
    f.italic = s.italic ? 1 : 0;
    f.faceName = s.face;
    return f;
}

TextSettings SettingsOf(const treeNode::CTestoTreeNode& node)
{
    const treeNode::STextParams& p = node.Params();
    TextSettings s;
    s.text = node.Text();
    s.face = node.Font().faceName;
    s.bold = node.Font().weight >= 600;
    s.italic = node.Font().italic != 0;
    s.diffuse = p.color;
    s.specular = p.specularColor;
    s.highlights = Truncated(100.0 - double(p.specularHighlights));
    s.depth = Truncated(double(p.scaleZ) * 100.0);
    s.rotation = Truncated(double(p.rotationX) * kDegrees);
    s.lightDistance = Truncated(double(p.lightDistance) * 10.0);
    // The direction keeps the tenths its picker sets, within 0 to 359.9.
    double angle = std::fmod(std::round(double(p.lightPosition) * kDegrees * 10.0) / 10.0, 360.0);
    if (angle < 0.0)
        angle += 360.0;
    s.lightAngle = float(angle >= 359.95 ? 0.0 : angle);
    s.shadow = p.shadow;
    s.shadowColor = p.shadowColor;
    return s;
}

void ApplySettings(const TextSettings& s, treeNode::CTestoTreeNode& node)
{
    treeNode::STextParams& p = node.Params();
    if (node.Text() != s.text)
        node.SetText(s.text);
    node.SetFont(FontOf(s));
    p.color = s.diffuse;
    p.specularColor = s.specular;
    p.specularHighlights = float(100 - s.highlights);
    p.scaleZ = float(s.depth) * 0.01f;
    p.rotationX = float(s.rotation) * std::numbers::pi_v<float> / 180.0f;
    p.lightDistance = float(s.lightDistance) * 0.1f;
    p.lightPosition = s.lightAngle * std::numbers::pi_v<float> / 180.0f;
    p.shadow = s.shadow;
    p.shadowColor = s.shadowColor;
}

treeNode::CTestoTreeNode* AddText(treeNode::CPaginaTreeNode& page, const TextSettings& s)
{
    if (s.text.empty())
        return nullptr;
    page.RecordUndo();
    auto node = std::make_unique<treeNode::CTestoTreeNode>(&page);
    ApplySettings(s, *node);
    node->Params().rotationY = 0.0f;
    node->SetPosition(0.0f, 0.0f);
    treeNode::CTestoTreeNode* raw = node.get();
    page.AddChild(std::move(node));
    page.ClearSelection();
    raw->SetSelected(true);
    page.SetModified(true);
    page.SetViewChanged(true);
    return raw;
}

treeNode::CTestoTreeNode* EditableText(treeNode::CPaginaTreeNode& page)
{
    const treeNode::NodeList& sel = page.SelectionList();
    if (sel.size() != 1 || sel.front()->GetParent() != &page || sel.front()->Kind() != treeNode::kKindText)
        return nullptr;
    return static_cast<treeNode::CTestoTreeNode*>(sel.front());
}

bool ChangeText(treeNode::CPaginaTreeNode& page, treeNode::CTestoTreeNode& node, const TextSettings& s)
{
    if (s.text.empty())
        return false;
    page.RecordUndo();
    ApplySettings(s, node);
    page.SetModified(true);
    page.SetViewChanged(true);
    return true;
}

} // namespace app
