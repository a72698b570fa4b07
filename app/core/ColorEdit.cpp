// Slider rows and the colour editing session of the colour dialog.
#include "app/core/ColorEdit.h"

#include "model/Nodes.h"

#include <algorithm>
#include <cstdlib>

namespace app {

namespace {

// These two rows map 0..100 to 0..1; the others map it to 0..2.
bool HundredthRow(int row) { return row == kRowContrast || row == kRowTransparency; }

// Returns a reference so one loop can read or write a colour field by row. The default branch
// serves kRowTransparency and any row outside the enum.
float& Field(imaging::CImgColor& c, int row)
{
    switch (row) {
    case kRowRed: return c.red;
    case kRowGreen: return c.green;
    case kRowBlue: return c.blue;
    case kRowBrightness: return c.brightness;
    case kRowContrast: return c.contrast;
    case kRowSaturation: return c.saturation;
    default: return c.alpha;
    }
}

} // namespace

float ParameterFromPosition(int row, int position)
{
    // Red at 50 gives 1.0; contrast at 50 gives 0.5; positions of 0 or less give 0.
    if (position <= 0)
        return 0.0f;
    return float(position) / (HundredthRow(row) ? 100.0f : 50.0f);
}

int PositionFromParameter(int row, float value)
{
    // Truncation: red 0.999 gives 49.95, so 49. Red 3.0 gives 150, clamped to 100.
    const float v = value * (HundredthRow(row) ? 100.0f : 50.0f);
    return std::clamp(int(v), 0, 100);
}

imaging::CImgColor ColorFromPositions(const ColorPositions& positions)
{
    imaging::CImgColor c;
    for (int row = 0; row < kColorRows; ++row)
        Field(c, row) = ParameterFromPosition(row, positions[size_t(row)]);
    return c;
}

ColorPositions PositionsFromColor(const imaging::CImgColor& color)
{
    ColorPositions p{};
    // Copied because Field takes a non-const reference.
    imaging::CImgColor c = color;
    for (int row = 0; row < kColorRows; ++row)
        p[size_t(row)] = PositionFromParameter(row, Field(c, row));
    return p;
}

int PositionFromText(const char* text, int current)
{
    if (!text)
        return current;
    char* end = nullptr;
    // strtol accepts leading blanks and a sign. Only blanks may follow the digits: "42 " gives 42,
    // "42x" keeps current, "-5" gives 0, "250" gives 100.
    const long v = std::strtol(text, &end, 10);
    if (end == text)
        return current;
    while (*end == ' ')
        ++end;
    if (*end != '\0')
        return current;
    return int(std::clamp(v, 0L, 100L));
}

ColorEditSession::ColorEditSession(treeNode::CPaginaTreeNode& page, bool background)
    : m_page(page)
    , m_background(background)
{
    if (background) {
        // The page's colour operations go to its background meanwhile.
        page.SetBackgroundMode(true);
        // The background joins only when it has a colour; otherwise the session is empty but still
        // in background mode.
        if (treeNode::CSfondoTreeNode* b = page.Background(); b && b->GetColor())
            m_objects.push_back(b);
    } else {
        for (treeNode::CTreeNode* n : page.SelectionList())
            if (n->IsSelectable() && n->GetColor())
                m_objects.push_back(n);
    }
    // With no objects m_start keeps CImgColor's default.
    if (!m_objects.empty())
        m_start = *m_objects.front()->GetColor();
}

ColorEditSession::~ColorEditSession()
{
    // An unconfirmed session is cancelled first, so the restore happens while background mode is
    // still on.
    if (!m_finished)
        Cancel();
    if (m_background)
        m_page.SetBackgroundMode(false);
}

imaging::CImgColor ColorEditSession::ColorFor(const treeNode::CTreeNode& node, const imaging::CImgColor& color) const
{
    // A single object takes the edited colour as it is; several combine it with each one's own
    // colour.
    if (m_objects.size() == 1)
        return color;
    return imaging::CombineFrameColour(color, node.GetColor());
}

void ColorEditSession::Preview(const imaging::CImgColor& color)
{
    for (treeNode::CTreeNode* n : m_objects)
        n->SetColor(ColorFor(*n, color), true);
    m_page.SetViewChanged(true);
}

void ColorEditSession::PreviewAlpha(float alpha)
{
    for (treeNode::CTreeNode* n : m_objects)
        n->SetAlpha(alpha, true);
    m_page.SetViewChanged(true);
}

void ColorEditSession::Confirm(const imaging::CImgColor& color)
{
    // Only the first Confirm counts. An empty session is marked finished with no undo step.
    if (m_finished)
        return;
    m_finished = true;
    if (m_objects.empty())
        return;
    // The snapshot holds the stored colours: a preview never changed them.
    m_page.RecordUndo();
    for (treeNode::CTreeNode* n : m_objects)
        n->SetColor(ColorFor(*n, color), false);
    m_page.SetModified(true);
    m_page.SetViewChanged(true);
}

void ColorEditSession::Cancel()
{
    // Unlike Confirm, Cancel does not check m_finished; the destructor calls it only while
    // unfinished.
    m_finished = true;
    for (treeNode::CTreeNode* n : m_objects)
        n->RestoreColor();
    m_page.SetViewChanged(true);
}

} // namespace app
