/*
 * Builds extruded 3D triangle meshes of text. A font request is resolved through the model's font
 * list, loaded as a FreeType face cached by file and index, and shaped by HarfBuzz in font units.
 * Each glyph outline is flattened into polylines and tessellated by GLU into a front cap at z = 0;
 * the cap is copied, reversed, as a back cap at z = extrusion, and side quads join the two.
 * BuildLineMesh returns one line in em units, while BuildTextMesh stacks lines and scales the
 * whole to height 1 around the origin. Substitutions and missing characters are queued once each
 * for TakeFontNotices.
 */
#include "render/TextMesh.h"

#include "model/FontList.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <GL/glu.h>
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace render {

namespace {

struct Pt {
    double x = 0, y = 0;
};
using Contour = std::vector<Pt>;

// ------------------------------------------------------------ fonts

// One loaded face with its shaping font. FreeType faces are not
// thread-safe: everything below runs under g_fontMutex.
struct LoadedFace {
    // Both are released by the destructor, the shaping font first because it was built on the
    // face.
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
    ~LoadedFace()
    {
        if (font)
            hb_font_destroy(font);
        if (face)
            FT_Done_Face(face);
    }
};

std::mutex g_fontMutex;
// Created by the first LoadFace call. It and g_faces are only reached through the two Build
// functions, which hold g_fontMutex.
FT_Library g_library = nullptr;
// Shared so that a face in use survives the cache being emptied by the
// loading of another (a text draws with several when its face lacks glyphs).
std::map<std::pair<std::string, int>, std::shared_ptr<LoadedFace>> g_faces;

// g_reported keeps every key ever noticed, even after TakeFontNotices has emptied g_notices, so a
// notice is queued at most once per key for the life of the process.
std::mutex g_noticeMutex;
std::set<std::string> g_reported;
std::vector<std::string> g_notices;

void Notice(const std::string& key, const std::string& text)
{
    std::lock_guard<std::mutex> lock(g_noticeMutex);
    // insert reports true only for a key not seen before.
    if (g_reported.insert(key).second)
        g_notices.push_back(text);
}

// Every font drawn in place of the one asked for is named once: a face
// found in no style once, a style drawn with another once per style.
void NoteSubstitution(const STextFaceRequest& request, const model::STextFont& found)
{
    if (!found.Substituted())
        return;
    std::string key = request.face;
    if (!found.fallback && !found.standIn)
        key += "\n" + std::to_string(request.weight) + (request.italic ? "i" : "");
    Notice(key, "font " + model::DescribeSubstitution(request.face, request.weight, request.italic, found));
}

std::shared_ptr<LoadedFace> LoadFace(const std::string& file, int index, std::string* error)
{
    // FreeType is started on first use; after a failure g_library is reset so a later call tries
    // again.
    if (!g_library && FT_Init_FreeType(&g_library) != 0) {
        g_library = nullptr;
        if (error)
            *error = "cannot start FreeType";
        return nullptr;
    }
    auto key = std::make_pair(file, index);
    auto it = g_faces.find(key);
    if (it != g_faces.end())
        return it->second;
    auto loaded = std::make_shared<LoadedFace>();
    // Only scalable faces with a nonzero units_per_EM are kept, because glyphs are read as
    // unscaled outlines and later divided by units_per_EM.
    if (FT_New_Face(g_library, file.c_str(), index, &loaded->face) != 0 || !loaded->face
        || !(loaded->face->face_flags & FT_FACE_FLAG_SCALABLE) || loaded->face->units_per_EM == 0) {
        loaded->face = nullptr;
        if (error)
            *error = "cannot read the font file " + file;
        return nullptr;
    }
    // Positions in font units: the pen advances in the outlines' own units.
    hb_face_t* hbFace = hb_ft_face_create_referenced(loaded->face);
    loaded->font = hb_font_create(hbFace);
    hb_face_destroy(hbFace);
    const int upem = int(loaded->face->units_per_EM);
    // With the scale equal to units_per_EM, HarfBuzz reports advances and offsets in font units,
    // the same units as the unscaled outlines; AddRun multiplies both by 1 / units_per_EM.
    hb_font_set_scale(loaded->font, upem, upem);
    // The cache is bounded by emptying it whole: the 17th distinct face clears the other 16 and
    // becomes the only entry.
    if (g_faces.size() >= 16)
        g_faces.clear();
    return g_faces[key] = std::move(loaded);
}

// The face for a font request, with a substitution noted once.
std::shared_ptr<LoadedFace> FaceFor(const STextFaceRequest& request, STextMeshData& out, std::string* error)
{
    model::STextFont found = model::FindTextFont(request.face, request.weight, request.italic);
    // An empty file name means the font list found nothing at all, not even a fallback.
    if (found.file.empty()) {
        if (error)
            *error = "no font is installed";
        return nullptr;
    }
    // The chosen font is recorded in out for the caller. The substitution notice is queued before
    // loading, so it appears even when the file then cannot be read.
    out.fontFile = found.file;
    out.fontFamily = found.family;
    out.fontFallback = found.fallback;
    NoteSubstitution(request, found);
    return LoadFace(found.file, found.index, error);
}

// ------------------------------------------------------------ outlines

struct OutlineSink {
    std::vector<Contour> contours;
    double scale = 1.0; // font units -> em
    double dx = 0, dy = 0;
    // Flattening tolerance in em, which Steps turns into a segment count.
    double deviation = 0.0001;
    // End point of the last point added, used as the start of the next curve.
    Pt last;

    Pt Map(const FT_Vector* v) const { return {double(v->x) * scale + dx, double(v->y) * scale + dy}; }
    void Add(Pt p)
    {
        Contour& c = contours.back();
        // A point within 1e-9 of the previous one is dropped, but last still moves to it.
        if (c.empty() || std::abs(c.back().x - p.x) > 1e-9 || std::abs(c.back().y - p.y) > 1e-9)
            c.push_back(p);
        last = p;
    }
    // Segments for a curve whose control polygon bends by `bend` (em).
    int Steps(double bend) const
    {
        // The tolerance is floored at 1e-5 em and the count capped at 16. Example: a bend of 0.05
        // em with deviation 0.0001 gives ceil(sqrt(0.05 / 0.0008)) = ceil(7.9) = 8 segments; a
        // straight control polygon (bend 0) still gets 1.
        const double dev = std::max(deviation, 1e-5);
        const double n = std::ceil(std::sqrt(bend / (8.0 * dev)));
        return int(std::clamp(n, 1.0, 16.0));
    }
};

int MoveTo(const FT_Vector* to, void* user)
{
    auto* s = static_cast<OutlineSink*>(user);
    // Each move starts a new contour. Add and the curve functions append to the last contour, so
    // the outline has to begin with a move, as FreeType's decomposition does.
    s->contours.emplace_back();
    s->Add(s->Map(to));
    return 0;
}

int LineTo(const FT_Vector* to, void* user)
{
    auto* s = static_cast<OutlineSink*>(user);
    s->Add(s->Map(to));
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* s = static_cast<OutlineSink*>(user);
    const Pt p0 = s->last, c = s->Map(control), p2 = s->Map(to);
    // bend is the length of the second difference p0 - 2c + p2, which measures how far the control
    // point pulls the curve off the chord.
    const double bend = std::hypot(p0.x - 2 * c.x + p2.x, p0.y - 2 * c.y + p2.y);
    const int n = s->Steps(bend);
    // Points are sampled from t = 1/n to 1, because the start p0 is already in the contour.
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, u = 1 - t;
        s->Add({u * u * p0.x + 2 * u * t * c.x + t * t * p2.x, u * u * p0.y + 2 * u * t * c.y + t * t * p2.y});
    }
    return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto* s = static_cast<OutlineSink*>(user);
    const Pt p0 = s->last, a = s->Map(c1), b = s->Map(c2), p3 = s->Map(to);
    // For a cubic, the larger of the two second differences is scaled by 1.5 before the segment
    // count is chosen.
    const double bend = std::max(std::hypot(p0.x - 2 * a.x + b.x, p0.y - 2 * a.y + b.y),
                                 std::hypot(a.x - 2 * b.x + p3.x, a.y - 2 * b.y + p3.y))
                        * 1.5;
    const int n = s->Steps(bend);
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, u = 1 - t;
        s->Add({u * u * u * p0.x + 3 * u * u * t * a.x + 3 * u * t * t * b.x + t * t * t * p3.x,
                u * u * u * p0.y + 3 * u * u * t * a.y + 3 * u * t * t * b.y + t * t * t * p3.y});
    }
    return 0;
}

// ------------------------------------------------------------ tessellation

struct TessState {
    // GLU keeps pointers to these coordinates until the polygon ends, and the combine callback
    // appends while it runs. A deque keeps existing elements in place when pushing back, so those
    // pointers stay valid.
    std::deque<std::array<double, 3>> points; // stable addresses for GLU
    std::vector<uint32_t> triangles;          // indices into points
    bool failed = false;
};

void TessBegin(GLenum, void*) {}
void TessEdgeFlag(GLboolean, void*) {} // its presence makes GLU emit plain triangles
void TessVertex(void* vertex, void* data)
{
    auto* st = static_cast<TessState*>(data);
    // Vertex data carries index + 1, so index 0 is never passed as a null pointer; the 1 is taken
    // off here.
    st->triangles.push_back(uint32_t(reinterpret_cast<uintptr_t>(vertex) - 1));
}
void TessCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* data)
{
    auto* st = static_cast<TessState*>(data);
    // A point GLU creates where edges cross gets the next index. Only its position is kept; the
    // weights are ignored.
    st->points.push_back({coords[0], coords[1], 0.0});
    *out = reinterpret_cast<void*>(uintptr_t(st->points.size()));
}
// Any tessellation error marks the glyph as failed, and AddGlyph then adds nothing for it.
void TessError(GLenum, void* data) { static_cast<TessState*>(data)->failed = true; }

// Triangles covering the contours (non-zero winding, as fonts fill);
// `points` receives the tessellator's points (the contours' and new ones).
bool Tessellate(const std::vector<Contour>& contours, std::vector<Pt>& points, std::vector<uint32_t>& triangles)
{
    GLUtesselator* tess = gluNewTess();
    if (!tess)
        return false;
    TessState st;
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&TessBegin));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&TessEdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&TessVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&TessCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&TessError));
    // Non-zero winding fills overlapping contours as one area. The fixed normal keeps GLU from
    // computing one for each polygon.
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tess, 0.0, 0.0, 1.0);
    // All contour points are copied first, in contour order, so k below is both the deque position
    // and the vertex index.
    for (const Contour& c : contours)
        for (const Pt& p : c)
            st.points.push_back({p.x, p.y, 0.0});
    gluTessBeginPolygon(tess, &st);
    size_t k = 0;
    for (const Contour& c : contours) {
        gluTessBeginContour(tess);
        for (size_t i = 0; i < c.size(); ++i, ++k)
            gluTessVertex(tess, st.points[k].data(), reinterpret_cast<void*>(uintptr_t(k + 1)));
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    if (st.failed)
        return false;
    // points and triangles are written only on success, and the triangle list is cut to whole
    // triples.
    points.clear();
    for (const auto& p : st.points)
        points.push_back({p[0], p[1]});
    triangles = std::move(st.triangles);
    triangles.resize(triangles.size() / 3 * 3);
    return true;
}

// Index runs collected separately so that the front faces end up last.
struct MeshBuilder {
    std::vector<MeshVertex> vertices;
    // Indices into vertices, kept in three runs so that Finish can lay them out as back, sides,
    // front.
    std::vector<uint32_t> back, sides, front;

    uint32_t Vertex(double x, double y, double z, float nx, float ny, float nz)
    {
        MeshVertex v;
        v.x = float(x);
        v.y = float(y);
        v.z = float(z);
        v.nx = nx;
        v.ny = ny;
        v.nz = nz;
        vertices.push_back(v);
        return uint32_t(vertices.size() - 1);
    }

    void Finish(STextMeshData& out)
    {
        out.vertices = std::move(vertices);
        out.indices.clear();
        out.indices.insert(out.indices.end(), back.begin(), back.end());
        out.indices.insert(out.indices.end(), sides.begin(), sides.end());
        // frontFirst and frontCount let a caller draw the front caps alone, as the final range of
        // indices.
        out.frontFirst = out.indices.size();
        out.frontCount = front.size();
        out.indices.insert(out.indices.end(), front.begin(), front.end());
        // The bounds cover x and y only; with no vertices they are set to 0 rather than left at
        // plus or minus max.
        float inf = std::numeric_limits<float>::max();
        out.minX = out.minY = inf;
        out.maxX = out.maxY = -inf;
        for (const MeshVertex& v : out.vertices) {
            out.minX = std::min(out.minX, v.x);
            out.maxX = std::max(out.maxX, v.x);
            out.minY = std::min(out.minY, v.y);
            out.maxY = std::max(out.maxY, v.y);
        }
        if (out.vertices.empty())
            out.minX = out.minY = out.maxX = out.maxY = 0.0f;
    }
};

// Appends one glyph's contours: caps and sides. fillOnRight: TrueType
// orientation (outer contours clockwise); PostScript fonts turn the other way.
void AddGlyph(MeshBuilder& mb, std::vector<Contour> contours, bool fillOnRight, double extrusion)
{
    // Closing points equal to the first are removed, since each contour is closed implicitly.
    // Contours left with fewer than 3 points enclose no area and are dropped.
    for (Contour& c : contours)
        while (c.size() > 1 && std::abs(c.front().x - c.back().x) < 1e-9 && std::abs(c.front().y - c.back().y) < 1e-9)
            c.pop_back();
    contours.erase(std::remove_if(contours.begin(), contours.end(), [](const Contour& c) { return c.size() < 3; }),
                   contours.end());
    if (contours.empty())
        return;
    std::vector<Pt> points;
    std::vector<uint32_t> tris;
    // A glyph that GLU cannot tessellate is skipped whole, with no caps and no sides.
    if (!Tessellate(contours, points, tris))
        return;
    const uint32_t frontBase = uint32_t(mb.vertices.size());
    // The front cap sits at z = 0 facing -z and is built from the tessellator's points, including
    // any crossing points it created.
    for (const Pt& p : points)
        mb.Vertex(p.x, p.y, 0.0, 0.0f, 0.0f, -1.0f);
    for (uint32_t t : tris)
        mb.front.push_back(frontBase + t);
    // Without extrusion only the flat front cap is made.
    if (extrusion <= 0.0)
        return;
    const uint32_t backBase = uint32_t(mb.vertices.size());
    for (const Pt& p : points)
        mb.Vertex(p.x, p.y, extrusion, 0.0f, 0.0f, 1.0f);
    // The back cap reuses the triangles with the second and third index swapped, so it winds the
    // other way and faces +z.
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        mb.back.push_back(backBase + tris[i]);
        mb.back.push_back(backBase + tris[i + 2]);
        mb.back.push_back(backBase + tris[i + 1]);
    }
    // Sides: one quad per edge; neighbouring edges that turn by less than
    // about 30 degrees share their normal, so curves look round.
    const double smooth = std::cos(30.0 * 3.14159265358979 / 180.0);
    for (const Contour& c : contours) {
        const size_t n = c.size();
        std::vector<std::array<double, 2>> normals(n);
        for (size_t i = 0; i < n; ++i) {
            const Pt& a = c[i];
            const Pt& b = c[(i + 1) % n];
            // (-dy, dx) is the edge's left normal. When the fill lies to the right of the
            // direction of travel, left is outside, so the normal points away from the glyph;
            // PostScript outlines flip it.
            double nx = -(b.y - a.y), ny = b.x - a.x;
            if (!fillOnRight) {
                nx = -nx;
                ny = -ny;
            }
            const double len = std::hypot(nx, ny);
            // A zero-length edge gets a zero normal.
            normals[i] = len > 0 ? std::array<double, 2>{nx / len, ny / len} : std::array<double, 2>{0.0, 0.0};
        }
        auto joined = [&](size_t e, size_t other) {
            const auto& p = normals[e];
            const auto& q = normals[other];
            // cos 30 degrees is about 0.866. Normals (1, 0) and (0.94, 0.34) have a dot product of
            // 0.94 and are averaged at their shared corner. Normals (1, 0) and (0.5, 0.87), 60
            // degrees apart, keep each edge's own normal, giving a sharp crease.
            if (p[0] * q[0] + p[1] * q[1] < smooth)
                return p;
            double x = p[0] + q[0], y = p[1] + q[1];
            const double len = std::hypot(x, y);
            return len > 0 ? std::array<double, 2>{x / len, y / len} : p;
        };
        for (size_t i = 0; i < n; ++i) {
            const Pt& a = c[i];
            const Pt& b = c[(i + 1) % n];
            const auto na = joined(i, (i + n - 1) % n);
            const auto nb = joined(i, (i + 1) % n);
            // Each edge gets four vertices of its own, so every side quad carries its own corner
            // normals: a0 and b0 on the front plane, a1 and b1 at the extrusion depth.
            const uint32_t a0 = mb.Vertex(a.x, a.y, 0.0, float(na[0]), float(na[1]), 0.0f);
            const uint32_t b0 = mb.Vertex(b.x, b.y, 0.0, float(nb[0]), float(nb[1]), 0.0f);
            const uint32_t a1 = mb.Vertex(a.x, a.y, extrusion, float(na[0]), float(na[1]), 0.0f);
            const uint32_t b1 = mb.Vertex(b.x, b.y, extrusion, float(nb[0]), float(nb[1]), 0.0f);
            mb.sides.insert(mb.sides.end(), {a0, b0, b1, a0, b1, a1});
        }
    }
}

// Adds a run of glyphs of one face with the pen at (penX, y), in em;
// advances the pen.
void AddRun(MeshBuilder& mb, LoadedFace& lf, const std::string& run, double y, double& penX, double deviation,
            double extrusion, bool italicWanted)
{
    FT_Face face = lf.face;
    hb_buffer_t* buffer = hb_buffer_create();
    // The whole run is shaped at once, with direction, script and language guessed from its text.
    hb_buffer_add_utf8(buffer, run.data(), int(run.size()), 0, int(run.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(lf.font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    const double scale = 1.0 / double(face->units_per_EM);
    // A face without an italic style is slanted as Windows does for a font
    // asked for in italic.
    const bool slant = italicWanted && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
    double penY = 0.0;
    FT_Outline_Funcs funcs = {};
    funcs.move_to = &MoveTo;
    funcs.line_to = &LineTo;
    funcs.conic_to = &ConicTo;
    funcs.cubic_to = &CubicTo;
    for (unsigned i = 0; i < count; ++i) {
        // Glyphs are loaded unscaled and unhinted, so their outline coordinates are in font units.
        // A glyph that fails to load or has no contours, such as a space, is skipped but still
        // advances the pen.
        if (FT_Load_Glyph(face, info[i].codepoint, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0
            && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_contours > 0) {
            OutlineSink sink;
            sink.scale = scale;
            // The glyph is placed at the pen plus its shaping offset. penX is already in em; penY
            // is kept in font units and scaled here.
            sink.dx = penX + pos[i].x_offset * scale;
            sink.dy = y + (penY + pos[i].y_offset) * scale;
            sink.deviation = deviation;
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink);
            // Shear about the baseline y: x moves by 0.2 per unit of height, about 11.3 degrees,
            // so a point 1 em above the baseline moves 0.2 em to the right.
            if (slant)
                for (Contour& c : sink.contours)
                    for (Pt& p : c)
                        p.x += (p.y - y) * 0.2;
            // Orientation is read per glyph outline and decides which way AddGlyph points the side
            // normals.
            const bool fillOnRight = FT_Outline_Get_Orientation(&face->glyph->outline) != FT_ORIENTATION_POSTSCRIPT;
            AddGlyph(mb, std::move(sink.contours), fillOnRight, extrusion);
        }
        penX += pos[i].x_advance * scale;
        penY += pos[i].y_advance;
    }
    hb_buffer_destroy(buffer);
}

// Adds a line's glyphs with the pen starting at (0, y): each character in
// the text's face, or, where that face has none, in the face fontconfig
// finds for it.
void AddLine(MeshBuilder& mb, LoadedFace& primary, const STextFaceRequest& font, const std::string& line, double y,
             double deviation, double extrusion)
{
    // Control characters have no outline (a tab counts as a space).
    std::string shown;
    // Bytes from 0x80 up pass, so multi-byte UTF-8 characters are kept whole.
    for (char ch : line)
        if (static_cast<unsigned char>(ch) >= 0x20 || ch == '\t')
            shown.push_back(ch == '\t' ? ' ' : ch);
    std::string missing;
    const std::vector<model::STextRun> runs =
            model::SplitTextByFont(shown, font.face, font.weight, font.italic, &missing);
    if (!missing.empty())
        Notice("missing\n" + font.face + "\n" + missing,
               "font \"" + font.face + "\": no installed font has \"" + missing + "\"");
    double penX = 0.0;
    // With no runs, the whole line is drawn with the primary face.
    if (runs.empty()) {
        AddRun(mb, primary, shown, y, penX, deviation, extrusion, font.italic);
        return;
    }
    for (const model::STextRun& run : runs) {
        // A run whose face cannot be loaded is drawn with the primary face. The pen carries on
        // across runs, so runs sit side by side.
        std::shared_ptr<LoadedFace> face = LoadFace(run.font.file, run.font.index, nullptr);
        AddRun(mb, face ? *face : primary, run.text, y, penX, deviation, extrusion, font.italic);
    }
}

} // namespace

// Splits on '\n' and drops one '\r' before it. Examples: "" gives no lines, "a\r\nb" gives "a" and
// "b", and "a\n" gives "a" plus an empty line. A '\r' at the very end of the text stays.
std::vector<std::string> SplitTextLines(const std::string& text)
{
    std::vector<std::string> lines;
    if (text.empty())
        return lines;
    size_t start = 0;
    for (;;) {
        const size_t lf = text.find('\n', start);
        std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
        if (lf != std::string::npos && !line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        if (lf == std::string::npos)
            break;
        start = lf + 1;
    }
    return lines;
}

bool BuildLineMesh(const std::string& line, const STextFaceRequest& font, float deviation, float extrusion,
                   STextMeshData& out, std::string* error)
{
    // out is reset first, so a failure leaves only what FaceFor recorded.
    out = STextMeshData();
    std::lock_guard<std::mutex> lock(g_fontMutex);
    std::shared_ptr<LoadedFace> face = FaceFor(font, out, error);
    if (!face)
        return false;
    MeshBuilder mb;
    // The line has its pen origin at y = 0, in em units, and is not normalised. Unlike
    // BuildTextMesh, an empty result is not an error here.
    AddLine(mb, *face, font, line, 0.0, deviation, extrusion);
    mb.Finish(out);
    out.lineCount = 1;
    out.meshCount = out.Empty() ? 0 : 1;
    out.width = out.maxX - out.minX;
    out.height = out.maxY - out.minY;
    return true;
}

bool BuildTextMesh(const std::string& text, const STextFaceRequest& font, STextMeshData& out, std::string* error)
{
    out = STextMeshData();
    const std::vector<std::string> lines = SplitTextLines(text);
    // lineCount counts every line, blank ones included.
    out.lineCount = int(lines.size());
    if (lines.empty()) {
        if (error)
            *error = "the text is empty";
        return false;
    }
    std::lock_guard<std::mutex> lock(g_fontMutex);
    std::shared_ptr<LoadedFace> face = FaceFor(font, out, error);
    if (!face)
        return false;
    // Each line on its own first, for the tallest line's height.
    struct Line {
        MeshBuilder mesh;
        bool used = false;
    };
    std::vector<Line> built(lines.size());
    float tallest = 0.0f;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Blank lines and lines with no drawable glyphs are skipped here but keep their slot in
        // the stacking below, so they leave a gap.
        if (lines[i].empty())
            continue;
        AddLine(built[i].mesh, *face, font, lines[i], 0.0, kTextDeviation, kTextExtrusion);
        if (built[i].mesh.vertices.empty())
            continue;
        built[i].used = true;
        float lo = std::numeric_limits<float>::max(), hi = -lo;
        for (const MeshVertex& v : built[i].mesh.vertices) {
            lo = std::min(lo, v.y);
            hi = std::max(hi, v.y);
        }
        // tallest is the largest ink height of any line, measured from its lowest to its highest
        // vertex, not taken from a font metric.
        tallest = std::max(tallest, hi - lo);
        ++out.meshCount;
    }
    // Stack: the last line at 0, each earlier one a line spacing higher.
    const float spacing = 1.5f * tallest;
    MeshBuilder joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!built[i].used)
            continue;
        const float dy = spacing * float(lines.size() - 1 - i);
        MeshBuilder& m = built[i].mesh;
        // Each line's indices are offset by the number of vertices already joined.
        const uint32_t base = uint32_t(joined.vertices.size());
        for (MeshVertex v : m.vertices) {
            v.y += dy;
            joined.vertices.push_back(v);
        }
        for (uint32_t k : m.back)
            joined.back.push_back(base + k);
        for (uint32_t k : m.sides)
            joined.sides.push_back(base + k);
        for (uint32_t k : m.front)
            joined.front.push_back(base + k);
    }
    // The font and count fields are saved here and written back after Finish fills in the mesh.
    const std::string file = out.fontFile, family = out.fontFamily;
    const bool fallback = out.fontFallback;
    const int lineCount = out.lineCount, meshCount = out.meshCount;
    joined.Finish(out);
    out.fontFile = file;
    out.fontFamily = family;
    out.fontFallback = fallback;
    out.lineCount = lineCount;
    out.meshCount = meshCount;
    if (out.Empty()) {
        if (error)
            *error = "the text has no visible characters";
        return false;
    }
    // Normalise: centred on the origin, 1 high.
    const float w = out.maxX - out.minX, h = out.maxY - out.minY;
    const float cx = out.minX + w / 2, cy = out.minY + h / 2;
    const float k = h > 0.0f ? 1.0f / h : 1.0f;
    for (MeshVertex& v : out.vertices) {
        v.x = (v.x - cx) * k;
        v.y = (v.y - cy) * k;
        v.z = v.z * k;
    }
    out.minX = (out.minX - cx) * k;
    out.maxX = (out.maxX - cx) * k;
    out.minY = (out.minY - cy) * k;
    out.maxY = (out.maxY - cy) * k;
    out.width = h > 0.0f ? w / h : 0.0f;
    out.height = 1.0f;
    return true;
}

std::vector<std::string> TakeFontNotices()
{
    std::lock_guard<std::mutex> lock(g_noticeMutex);
    // Returns the queued notices and leaves the queue empty.
    return std::exchange(g_notices, {});
}

} // namespace render
