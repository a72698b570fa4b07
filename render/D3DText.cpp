#include "render/D3DText.h"

#include "render/D3DImage.h"
#include "render/D3DObj.h"

#include <algorithm>
#include <cmath>

namespace render {

STextFaceRequest FaceRequestOf(const treeNode::SLogFont& font)
{
    STextFaceRequest request;
    request.face = font.faceName;
    request.weight = font.weight;
    request.italic = font.italic != 0;
    return request;
}

CD3DText::CD3DText(CD3DObj* rc)
    : m_rc(rc)
{
    UpdateMaterial();
    UpdateShadowMatrix();
}

int CD3DText::BuildMesh(const std::string& text, const STextFaceRequest& font, std::string* error)
{
    ReleaseMesh();
    STextMeshData data;
    if (!BuildTextMesh(text, font, data, error)) {
        m_data = std::move(data);
        return 0;
    }
    m_data = std::move(data);
    CGLDevice* device = m_rc ? m_rc->Device() : nullptr;
    if (!device) {
        if (error)
            *error = "no device";
        return 0;
    }
    m_mesh = device->CreateMesh(m_data.vertices, m_data.indices);
    if (!m_mesh.IsValid()) {
        if (error)
            *error = "cannot make the text mesh";
        return 0;
    }
    m_deviceSerial = device->Serial();
    m_width = m_data.width;
    UpdateMaterial();
    UpdateWorld();
    return 1;
}

void CD3DText::ReleaseMesh()
{
    m_mesh.Reset();
    m_world = Mat4();
    m_width = 0.0f;
}

void CD3DText::UpdateWorld()
{
    m_world = Mat4::Scaling(m_sx, m_sy, m_sz) * Mat4::RotationX(m_rx) * Mat4::RotationZ(m_rz)
              * Mat4::Translation(m_x, m_y, 0.0f);
}

void CD3DText::UpdateMaterial()
{
    const float r = float(m_color & 0xFF) / 255.0f;
    const float g = float((m_color >> 8) & 0xFF) / 255.0f;
    const float b = float((m_color >> 16) & 0xFF) / 255.0f;
    std::array<float, 4> v = {b, g, r, 1.0f};
    if (ColourMatrixNeeded(m_params, false))
        v = TransformColour(BuildColourMatrix(m_params, false), v);
    m_diffuse[0] = std::clamp(v[2], 0.0f, 1.0f);
    m_diffuse[1] = std::clamp(v[1], 0.0f, 1.0f);
    m_diffuse[2] = std::clamp(v[0], 0.0f, 1.0f);
    m_diffuse[3] = std::clamp(m_params.alpha, 0.0f, 1.0f);
    m_specular[0] = float(m_specularColor & 0xFF) / 255.0f;
    m_specular[1] = float((m_specularColor >> 8) & 0xFF) / 255.0f;
    m_specular[2] = float((m_specularColor >> 16) & 0xFF) / 255.0f;
}

void CD3DText::SetShadowColor(uint32_t bgr, float opacity)
{
    m_shadowColor[0] = float(bgr & 0xFF) / 255.0f;
    m_shadowColor[1] = float((bgr >> 8) & 0xFF) / 255.0f;
    m_shadowColor[2] = float((bgr >> 16) & 0xFF) / 255.0f;
    // The alpha is stored as a byte.
    m_shadowColor[3] = std::trunc(std::clamp(opacity, 0.0f, 1.0f) * 255.0f) / 255.0f;
}

void CD3DText::UpdateShadowMatrix()
{
    // Projection along a directional light onto the plane z = 0.1 (normal
    // -z): the light leans by the distance towards the angle, so the shadow
    // falls the other way, further for a larger distance.
    const float plane[4] = {0.0f, 0.0f, -1.0f, 0.1f};
    const float light[4] = {m_shadowDistance * std::cos(m_shadowAngle), m_shadowDistance * std::sin(m_shadowAngle),
                            -20.0f, 0.0f};
    float dot = 0.0f;
    for (int i = 0; i < 4; ++i)
        dot += plane[i] * light[i];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m_shadowMatrix.m[i][j] = (i == j ? dot : 0.0f) - plane[i] * light[j];
}

void CD3DText::Draw(uint32_t mode)
{
    CGLDevice* device = m_rc ? m_rc->Device() : nullptr;
    if (!device || !m_mesh.IsValid() || device->Serial() != m_deviceSerial)
        return;
    const uint32_t m = mode & ~kDrawNoStencil;
    if (m != kDrawNormal && m != kDrawInsideWindow)
        return;
    const RasterState saved = device->State();
    RasterState& s = device->State();
    s.blend = true;
    s.colorWrite = true;
    s.alphaTest = false;
    s.srgbWrite = false;
    // Inside a frame's window, text and shadow stay inside the marked window.
    if (m == kDrawInsideWindow && !(mode & kDrawNoStencil)) {
        s.stencil = true;
        s.stencilFunc = CompareFunc::Equal;
        s.stencilRef = m_rc->StencilTop();
        s.stencilPass = StencilOp::Keep;
    } else {
        s.stencil = false;
    }
    const Mat4 viewProj = m_rc->View() * m_rc->Projection();
    if (m_shadowEnabled) {
        // Flattened, offset in the text's own coordinates, placed with it;
        // only the front faces, so no pixel is covered twice.
        s.depthTest = false;
        MeshParams shadow;
        shadow.lighting = false;
        std::copy(m_shadowColor, m_shadowColor + 4, shadow.diffuse);
        shadow.firstIndex = m_data.frontFirst;
        shadow.indexCount = m_data.frontCount;
        device->DrawMesh(m_mesh, Mat4::Scaling(1.0f, 1.0f, 0.0f) * m_shadowMatrix * m_world, viewProj, shadow);
    }
    MeshParams p;
    p.lighting = true;
    std::copy(m_diffuse, m_diffuse + 4, p.diffuse);
    p.specular = true;
    std::copy(m_specular, m_specular + 3, p.specularColor);
    p.power = m_power;
    if (IsFlat()) {
        // Without depth the back faces and the sides fall onto the front:
        // only the front is drawn, a sheet lit on the side that is seen.
        p.firstIndex = m_data.frontFirst;
        p.indexCount = m_data.frontCount;
        p.twoSided = true;
    }
    // The extruded letters hide their own sides.
    s.depthTest = true;
    s.depthWrite = true;
    s.depthFunc = CompareFunc::LessEqual;
    if (m_diffuse[3] >= 1.0f) {
        device->DrawMesh(m_mesh, m_world, viewProj, p);
        device->State() = saved;
        return;
    }
    // A translucent text shows the page through its nearest surface only,
    // each pixel blended once: the depth of the nearest surface first
    // (pushed one step back), then the colour of what lies nearer than that,
    // writing its depth so that a second face at the same depth is refused.
    s.colorWrite = false;
    s.depthBias = true;
    device->DrawMesh(m_mesh, m_world, viewProj, p);
    s.colorWrite = true;
    s.depthBias = false;
    s.depthFunc = CompareFunc::Less;
    device->DrawMesh(m_mesh, m_world, viewProj, p);
    device->State() = saved;
}

void CD3DText::SetFromNode(const treeNode::CTestoTreeNode& node)
{
    const treeNode::CObjectGeometry& g = node.Geometry();
    const treeNode::STextParams& p = node.Params();
    m_x = g.x;
    m_y = g.y;
    m_sx = g.scaleX;
    m_sy = g.scaleY;
    m_sz = p.scaleZ;
    m_rx = p.rotationX;
    m_ry = p.rotationY;
    m_rz = g.rotation;
    UpdateWorld();
    m_color = p.color;
    m_specularColor = p.specularColor;
    m_power = p.specularHighlights;
    m_params = node.ShownColor();
    UpdateMaterial();
    m_shadowEnabled = p.shadow;
    m_shadowBlur = p.shadowBlur;
    if (m_shadowAngle != p.lightPosition || m_shadowDistance != p.lightDistance) {
        m_shadowAngle = p.lightPosition;
        m_shadowDistance = p.lightDistance;
        UpdateShadowMatrix();
    }
    SetShadowColor(p.shadowColor, m_params.alpha);
}

void DrawTextNode(CD3DObj& rc, treeNode::CTestoTreeNode& node, uint32_t mode, int window)
{
    (void)window;
    if (!rc.Device())
        return;
    auto* res = dynamic_cast<CTextResources*>(node.RenderResources());
    if (!res || !res->BelongsTo(rc)) {
        auto made = std::make_unique<CTextResources>(&rc);
        res = made.get();
        node.SetRenderResources(std::move(made));
        node.SetFontApplied(false);
    }
    if (!node.FontApplied()) {
        res->text.BuildMesh(node.Text(), FaceRequestOf(node.Font()));
        node.SetFontApplied(true);
        if (res->text.HasMesh()) {
            node.Geometry().naturalWidth = res->text.Width();
            node.Geometry().naturalHeight = 1.0f;
        }
    }
    res->text.SetFromNode(node);
    res->text.Draw(mode);
}

} // namespace render
