#pragma once
// Extruded text meshes built from font outlines: the glyphs of each line are
// placed with HarfBuzz, their outlines (FreeType, in em units: one em = 1)
// are flattened into polygons, the front and back faces are tessellated
// with the GLU tessellator and the sides are extruded between them. The
// front faces lie in z = 0 facing the viewer (-z), the back faces in
// z = extrusion. No GL is needed here: the render objects upload the result.
#include "render/GLDevice.h"

#include <cstdint>
#include <string>
#include <vector>

namespace render {

// The font a text asks for: a face name and the style of its lf* fields.
struct STextFaceRequest {
    std::string face;
    int weight = 400; // 100..900; 0 counts as regular
    bool italic = false;
};

struct STextMeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices; // triangles: back faces, sides, front faces
    // The front faces, the last run of indices (the flat drop shadow draws
    // only these, so that no area is covered twice).
    size_t frontFirst = 0;
    size_t frontCount = 0;
    float minX = 0, minY = 0, maxX = 0, maxY = 0; // bounding box of the vertices
    float width = 0.0f;                           // after normalising: width / height of the box
    float height = 0.0f;                          // after normalising: 1
    int lineCount = 0;                            // lines of the text, empty ones included
    int meshCount = 0;                            // lines that gave geometry
    std::string fontFile;
    std::string fontFamily;
    bool fontFallback = false; // the face was not found; another one (not a declared stand-in) was used

    bool Empty() const { return indices.empty(); }
};

// Curve flattening: the largest distance, in em, between a curve and its chords.
constexpr float kTextDeviation = 0.0001f;
// Extrusion depth of the letters, in em.
constexpr float kTextExtrusion = 0.1f;

// One line in em units: baseline at y = 0, pen starting at x = 0. With
// extrusion 0 only the front faces are made. False (with a reason) when no
// font can be read at all; a line without outlines (spaces) gives an empty mesh.
bool BuildLineMesh(const std::string& line, const STextFaceRequest& font, float deviation, float extrusion,
                   STextMeshData& out, std::string* error = nullptr);

// The whole text as one mesh: lines split at line feeds (a carriage return
// in front of one is dropped), every non-empty line extruded, the last line
// at y = 0 and each earlier one 1.5 x the tallest line's height higher
// (empty lines keep their place), then normalised: centred on the origin,
// height 1, width the box's width / height. False when the text has no
// line with geometry (or no font can be read).
bool BuildTextMesh(const std::string& text, const STextFaceRequest& font, STextMeshData& out,
                   std::string* error = nullptr);

// The text's lines as the mesh builder splits them.
std::vector<std::string> SplitTextLines(const std::string& text);

// Fonts drawn in place of the ones texts ask for, each reported once per
// process, and characters no installed font has: the notices not taken yet
// ("font X not found, drawn with Y", "font Arial drawn with Liberation
// Sans", "font X bold drawn with X Regular", "font "X": no installed font
// has "...""). A face stand-in fontconfig declares (metric-compatible) is
// drawn as the face but still named.
std::vector<std::string> TakeFontNotices();

} // namespace render
