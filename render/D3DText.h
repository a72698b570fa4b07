#pragma once
// CD3DText: a three-dimensional text on one render context. Every line of
// the text is extruded from the font's outlines, the lines are stacked and
// joined into one mesh normalised to a height of 1 (its width is the text's
// natural width), and the mesh is drawn lit by one directional light with a
// specular highlight, optionally over a flat drop shadow in its own colour.
#include "imaging/ImgColor.h"
#include "model/Nodes.h"
#include "render/GLDevice.h"
#include "render/Matrix.h"
#include "render/SceneDraw.h"
#include "render/TextMesh.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace render {

class CD3DObj;

// The font a text node asks for, as the mesh builder wants it.
STextFaceRequest FaceRequestOf(const treeNode::SLogFont& font);

class CD3DText {
public:
    explicit CD3DText(CD3DObj* rc);

    // Builds the mesh of the text (lines split at line feeds) in the font.
    // 1 on success, 0 when the text has no lines with visible characters (or
    // no font can be read); the text then draws nothing.
    int BuildMesh(const std::string& text, const STextFaceRequest& font, std::string* error = nullptr);
    // Identity world, width 0, no mesh.
    void ReleaseMesh();
    bool HasMesh() const { return m_mesh.IsValid(); }
    const STextMeshData& MeshData() const { return m_data; }

    // Placement (page units, radians): world = scaling (x, y, z), rotation
    // about x, rotation about z, translation (x, y, 0). Rotation about y is
    // kept but does not enter the transform.
    void SetPosition(float x, float y) { m_x = x, m_y = y, UpdateWorld(); }
    void SetScale(float x, float y, float z) { m_sx = x, m_sy = y, m_sz = z, UpdateWorld(); }
    void SetRotation(float x, float y, float z) { m_rx = x, m_ry = y, m_rz = z, UpdateWorld(); }
    void UpdateWorld();
    const Mat4& World() const { return m_world; }
    // Width of the normalised mesh (its height is 1).
    float Width() const { return m_width; }
    float AspectRatio() const { return m_width; }

    // Colours as the project file stores them (0x00BBGGRR), the colour
    // parameters of the text and the specular exponent.
    void SetColor(uint32_t bgr) { m_color = bgr, UpdateMaterial(); }
    void SetSpecularColor(uint32_t bgr) { m_specularColor = bgr, UpdateMaterial(); }
    void SetSpecularPower(float p) { m_power = p, UpdateMaterial(); }
    void SetColorParams(const CImgColor& c) { m_params = c, UpdateMaterial(); }
    void UpdateMaterial();
    // The material's diffuse colour (red, green, blue, alpha; 0..1).
    const float* Diffuse() const { return m_diffuse; }

    // Drop shadow: angle of the light (radians), its distance, colour and
    // opacity, on or off. The blur is kept for the file only.
    void SetShadowAngle(float a) { m_shadowAngle = a, UpdateShadowMatrix(); }
    void SetShadowDistance(float d) { m_shadowDistance = d, UpdateShadowMatrix(); }
    void SetShadowColor(uint32_t bgr, float opacity);
    void SetShadowEnabled(bool on) { m_shadowEnabled = on; }
    void SetShadowBlur(int blur) { m_shadowBlur = blur; }
    bool ShadowEnabled() const { return m_shadowEnabled; }
    const Mat4& ShadowMatrix() const { return m_shadowMatrix; }

    // Draws the text (shadow first) in a draw mode of D3DImage.h: InsideWindow
    // keeps it inside the marked window, like a photograph. A translucent
    // text blends only its nearest surface with what lies under it.
    void Draw(uint32_t mode);
    // Depth (z scale) too small to part the front of the letters from their
    // back: the text is drawn as a flat sheet.
    bool IsFlat() const { return std::abs(m_sz) < kFlatDepth; }
    static constexpr float kFlatDepth = 1e-4f;

    // Every property of a text node but the mesh (which follows its text and font).
    void SetFromNode(const treeNode::CTestoTreeNode& node);

private:
    void UpdateShadowMatrix();

    CD3DObj* m_rc;
    CGLMesh m_mesh;
    uint64_t m_deviceSerial = 0;
    STextMeshData m_data;
    float m_x = 0, m_y = 0;
    float m_sx = 0.1f, m_sy = 0.1f, m_sz = 0.0f;
    float m_rx = 0, m_ry = 0, m_rz = 0;
    Mat4 m_world;
    float m_width = 0.0f;
    CImgColor m_params;
    uint32_t m_color = 0xFFFFFF;
    uint32_t m_specularColor = 0;
    float m_power = 0.0f;
    float m_diffuse[4] = {1, 1, 1, 1};
    float m_specular[3] = {0, 0, 0};
    bool m_shadowEnabled = false;
    int m_shadowBlur = 0;
    float m_shadowAngle = 0.785375f;
    float m_shadowDistance = 0.5f;
    float m_shadowColor[4] = {0, 0, 0, 1};
    Mat4 m_shadowMatrix;
};

// Resources of a text node: its CD3DText and what its mesh was built from.
class CTextResources : public CNodeResources {
public:
    explicit CTextResources(CD3DObj* rc)
        : CNodeResources(rc)
        , text(rc)
    {}
    CD3DText text;
};

// Draws a text node: builds its mesh on the first draw and after a change of
// its text or font (the node's font-applied mark), sets the node's natural
// width from it, and draws with the node's properties.
void DrawTextNode(CD3DObj& rc, treeNode::CTestoTreeNode& node, uint32_t mode, int window);

} // namespace render
