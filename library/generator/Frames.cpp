// Frames: mats and mouldings with windows cut for photographs. A frame with
// several windows (or a window that is not its whole rectangle) also gets a
// window map, "name.msk.png", whose alpha numbers the windows.
#include "library/generator/Catalogue.h"
#include "library/generator/Paint.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QRadialGradient>

#include <cmath>
#include <stdexcept>

namespace libgen {

namespace {

// Long side, in pixels, of every frame drawing. MakeCanvas derives the other side from the
// design's aspect.
constexpr int kHighLongSide = 2000;
// Passed to SavePair with each frame and each window map.
constexpr int kLowLongSide = 1000;

// Window coordinates are in frame heights: y runs from 0 to 1 and x from 0 to the design's aspect.
FrameWindow Win(WindowShape shape, double x, double y, double w, double h) { return {shape, QRectF(x, y, w, h)}; }

// Frame heights -> pixels.
QRectF Px(const QRectF& r, double unit) { return {r.x() * unit, r.y() * unit, r.width() * unit, r.height() * unit}; }

// Rounded corners have a radius of 6% of the shorter side, so an 800 px square window gets 48 px.
QPainterPath ShapePath(WindowShape shape, const QRectF& r)
{
    QPainterPath p;
    switch (shape) {
    case WindowShape::Rect: p.addRect(r); break;
    case WindowShape::Rounded: {
        const qreal radius = std::min(r.width(), r.height()) * 0.06;
        p.addRoundedRect(r, radius, radius);
        break;
    }
    case WindowShape::Oval: p.addEllipse(r); break;
    case WindowShape::Heart: p = HeartPath(r); break;
    }
    return p;
}

// The box grows by `by` on every side and the shape is rebuilt in it. For ovals and hearts the
// result is the shape of a larger box, not an exact offset of the outline. Rounded corners grow
// too, because the radius follows the new size.
QPainterPath Grown(WindowShape shape, const QRectF& r, qreal by)
{
    return ShapePath(shape, r.adjusted(-by, -by, by, by));
}

// unit is pixels per frame height and equals the image height, so Px maps design coordinates
// straight to pixels. all is the full image rectangle.
struct Canvas {
    QImage image;
    double unit = 0; // pixels per frame height
    QRectF all;
};

Canvas MakeCanvas(const FrameDesign& design)
{
    Canvas c;
    // aspect is width over height. At 1.5 the image is 2000 × 1333 with unit 1333, so window
    // (0.115, 0.115, 1.27, 0.77) becomes about 153, 153, 1693 × 1026. At 0.75 the image is 1500 ×
    // 2000 with unit 2000.
    const int h = design.aspect >= 1 ? int(std::lround(kHighLongSide / design.aspect)) : kHighLongSide;
    const int w = design.aspect >= 1 ? kHighLongSide : int(std::lround(kHighLongSide * design.aspect));
    c.image = NewCanvas(w, h);
    c.unit = h;
    c.all = QRectF(0, 0, w, h);
    return c;
}

// The soft shadow a mat or moulding casts into its windows (light from the top left).
void InnerShadows(QPainter& p, const Canvas& c, const std::vector<FrameWindow>& windows, qreal depth, qreal strength)
{
    // For each window, a band 4 depth wide around the hole casts a shadow offset down and to the
    // right. The clip keeps only the part that falls inside the opening. strength 0.45 becomes
    // alpha 114.
    for (const FrameWindow& win : windows) {
        const QPainterPath hole = ShapePath(win.shape, Px(win.rect, c.unit));
        QPainterPath outside;
        outside.addRect(hole.boundingRect().adjusted(-depth * 4, -depth * 4, depth * 4, depth * 4));
        outside = outside.subtracted(hole);
        p.save();
        p.setClipPath(hole);
        DrawShadow(p, outside, QPointF(depth * 0.6, depth * 0.8), depth, QColor(0, 0, 0, int(255 * strength)));
        p.restore();
    }
}

// A moulding around the outside: four mitred bands, lit from the top left.
void Moulding(QPainter& p, const Canvas& c, qreal width, bool gold)
{
    const QRectF o = c.all;
    // i is the moulding's inner edge, `width` in from the image edge on every side.
    const QRectF i = o.adjusted(width, width, -width, -width);
    struct Side {
        QPolygonF poly;
        QPointF from, to;
        int light; // lighter on the lit sides
    };
    // Four trapezoids meet at diagonal mitres in the corners, and each gradient runs across its
    // band from the outer edge to the inner edge. light adds white on the top (20) and left (10),
    // and black on the bottom (25) and right (15).
    const Side sides[4] = {
            {QPolygonF({o.topLeft(), o.topRight(), i.topRight(), i.topLeft()}), o.topLeft(), QPointF(o.left(), i.top()),
             20},
            {QPolygonF({o.topLeft(), i.topLeft(), i.bottomLeft(), o.bottomLeft()}), o.topLeft(),
             QPointF(i.left(), o.top()), 10},
            {QPolygonF({o.bottomLeft(), i.bottomLeft(), i.bottomRight(), o.bottomRight()}), o.bottomLeft(),
             QPointF(o.left(), i.bottom()), -25},
            {QPolygonF({o.topRight(), o.bottomRight(), i.bottomRight(), i.topRight()}), o.topRight(),
             QPointF(i.right(), o.top()), -15},
    };
    for (const Side& s : sides) {
        QLinearGradient g = gold ? Gold(s.from, s.to) : Silver(s.from, s.to);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPolygon(s.poly);
        // A negative light means a black overlay at alpha −light, drawn over the gradient on the
        // same polygon.
        p.setBrush(s.light > 0 ? QColor(255, 255, 255, s.light) : QColor(0, 0, 0, -s.light));
        p.drawPolygon(s.poly);
    }
    // A fine dark line on the outer edge and a bead on the inner one.
    p.setBrush(Qt::NoBrush);
    // Line widths scale with width. A 0.085 u moulding at unit 1333 is about 113 px wide, so this
    // outer line is about 4.5 px and is inset 2% of that. The light line runs 32% of the way in.
    p.setPen(QPen(QColor(70, 50, 20, 150), width * 0.04));
    p.drawRect(o.adjusted(width * 0.02, width * 0.02, -width * 0.02, -width * 0.02));
    p.setPen(QPen(QColor(90, 64, 26, 190), width * 0.05));
    p.drawRect(i);
    p.setPen(QPen(gold ? QColor(255, 246, 210, 160) : QColor(255, 255, 255, 170), width * 0.03));
    p.drawRect(o.adjusted(width * 0.32, width * 0.32, -width * 0.32, -width * 0.32));
}

// All distances are in frame heights. DrawFrame fills the fields in declaration order: mat, core,
// line, bevel, lineGap, moulding, goldMoulding.
struct MatStyle {
    QColor mat;
    QColor core;          // colour of the bevelled cut
    QColor line;          // hairline around each window (transparent: none)
    qreal bevel = 0.012;  // frame heights
    qreal lineGap = 0.02; // frame heights outside the bevel
    qreal moulding = 0;   // frame heights; 0 for none
    bool goldMoulding = true;
};

// A mat (passe-partout) with its windows cut and bevelled.
QImage MatFrame(const FrameDesign& design, const MatStyle& st)
{
    Canvas c = MakeCanvas(design);
    QPainter p(&c.image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = c.unit;
    QPainterPath holes;
    for (const FrameWindow& w : design.windows)
        holes.addPath(ShapePath(w.shape, Px(w.rect, u)));
    // Winding fill is set before simplifying, so windows whose outlines run the same way count as
    // one area where they overlap, rather than cancelling as under odd-even filling.
    holes.setFillRule(Qt::WindingFill);
    QPainterPath mat;
    mat.addRect(c.all);
    mat = mat.subtracted(holes.simplified());
    // The board: a faint diagonal sheen.
    QLinearGradient sheen(c.all.topLeft(), c.all.bottomRight());
    sheen.setColorAt(0, st.mat.lighter(104));
    sheen.setColorAt(0.55, st.mat);
    sheen.setColorAt(1, st.mat.darker(106));
    p.fillPath(mat, sheen);
    // Bevelled cuts, lit from the top left.
    for (const FrameWindow& w : design.windows) {
        const QRectF r = Px(w.rect, u);
        // The bevel is the ring between the window and the window grown by bevel. At unit 1333, a
        // bevel of 0.012 is about 16 px.
        const QPainterPath ring = Grown(w.shape, r, st.bevel * u).subtracted(ShapePath(w.shape, r));
        QLinearGradient light(r.topLeft(), r.bottomRight());
        light.setColorAt(0, st.core.lighter(108));
        light.setColorAt(0.5, st.core);
        light.setColorAt(1, st.core.darker(118));
        p.fillPath(ring, light);
        // A fully transparent line colour turns the hairline off. Otherwise the line sits bevel +
        // lineGap outside the window (0.032 u, about 43 px at unit 1333) and is 0.0032 u wide.
        if (st.line.alpha() > 0) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(st.line, u * 0.0032));
            p.drawPath(Grown(w.shape, r, (st.bevel + st.lineGap) * u));
        }
    }
    // The shadows come after the bevels so they fall across them. The moulding comes last, so it
    // covers the board's outer edge.
    InnerShadows(p, c, design.windows, u * 0.012, 0.45);
    if (st.moulding > 0)
        Moulding(p, c, st.moulding * u, st.goldMoulding);
    return c.image;
}

// The classic gilded frame: a wide moulding straight around the photograph.
QImage GoldFrame(const FrameDesign& design)
{
    Canvas c = MakeCanvas(design);
    QPainter p(&c.image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = c.unit;
    // The moulding is 0.085 u wide. Only windows[0] is used, so the design needs at least one
    // window. The slip fills the space between the moulding and that window: for classica_oro,
    // with its 0.115 inset, the slip is 0.03 u, about 40 px at unit 1333.
    Moulding(p, c, 0.085 * u, true);
    // A thin linen slip between moulding and photograph.
    const QRectF slip = c.all.adjusted(0.085 * u, 0.085 * u, -0.085 * u, -0.085 * u);
    QPainterPath ring;
    ring.addRect(slip);
    ring = ring.subtracted([&] {
        QPainterPath h;
        h.addRect(Px(design.windows[0].rect, u));
        return h;
    }());
    p.fillPath(ring, QColor(238, 228, 206));
    p.setPen(QPen(QColor(176, 140, 70), u * 0.003));
    p.setBrush(Qt::NoBrush);
    // A thin line drawn 0.004 u outside the opening.
    p.drawRect(Px(design.windows[0].rect, u).adjusted(-0.004 * u, -0.004 * u, 0.004 * u, 0.004 * u));
    InnerShadows(p, c, design.windows, u * 0.014, 0.5);
    return c.image;
}

// An instant photograph: a white card with a deeper bottom edge, lying on the page.
QImage InstantFrame(const FrameDesign& design)
{
    Canvas c = MakeCanvas(design);
    QPainter p(&c.image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = c.unit;
    // The card is inset 0.03 u at the sides, 0.025 u at the top and 0.04 u at the bottom. For
    // istantanea (aspect 0.84, 1680 × 2000, unit 2000) the card spans y 50–1920 and the window y
    // 170–1490, leaving the deep bottom border.
    const QRectF card = c.all.adjusted(0.03 * u, 0.025 * u, -0.03 * u, -0.04 * u);
    QPainterPath cardPath;
    cardPath.addRoundedRect(card, 0.006 * u, 0.006 * u);
    // The card's shadow falls on the page, not on the photograph in it.
    const QPainterPath face = cardPath.subtracted(ShapePath(WindowShape::Rect, Px(design.windows[0].rect, u)));
    DrawShadow(p, face, QPointF(0.006 * u, 0.012 * u), 0.018 * u, QColor(0, 0, 0, 110));
    QLinearGradient g(card.topLeft(), card.bottomRight());
    g.setColorAt(0, QColor(253, 252, 248));
    g.setColorAt(1, QColor(238, 236, 230));
    p.fillPath(face, g);
    InnerShadows(p, c, design.windows, u * 0.008, 0.35);
    return c.image;
}

// A round wreath of leaves and small blossoms around a circular window.
QImage WreathFrame(const FrameDesign& design)
{
    Canvas c = MakeCanvas(design);
    QPainter p(&c.image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = c.unit;
    const QPointF centre(c.all.center());
    // The leaves follow a circle of radius 0.40 u about the image centre. ghirlanda's window is an
    // oval of radius 0.36 u on the same centre, so the leaves sit just outside it.
    const qreal r = 0.40 * u;
    // A thin gold ring under the leaves.
    p.setPen(QPen(QBrush(Gold(centre - QPointF(r, r), centre + QPointF(r, r))), 0.012 * u));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, r - 0.025 * u, r - 0.025 * u);
    // Seed 7 makes the wreath repeat exactly. Each leaf takes its random values in a fixed order.
    Random rnd(7);
    const QColor leafDark(74, 110, 72), leafLight(142, 172, 118);
    QPainterPath all;
    for (int i = 0; i < 150; ++i) {
        // 150 leaves, evenly spaced around the circle, each nudged by up to ±0.03 rad in angle and
        // ±0.035 u in radius.
        const double a = i * 2 * M_PI / 150 + rnd.Range(-0.03, 0.03);
        const qreal rr = r + rnd.Range(-0.035, 0.035) * u;
        const QPointF base = centre + QPointF(std::cos(a), std::sin(a)) * rr;
        // a + π/2 is the tangent. Odd leaves turn 0.6 rad toward the centre and even ones 0.3 rad
        // away from it, each with a further ±0.25 rad of jitter.
        const double dir = a + M_PI / 2 + (i % 2 ? 0.6 : -0.3) + rnd.Range(-0.25, 0.25);
        const qreal len = rnd.Range(0.075, 0.115) * u;
        const QPointF tip = base + QPointF(std::cos(dir), std::sin(dir)) * len;
        const QPainterPath leaf = LeafPath(base, tip, len * 0.28);
        all.addPath(leaf);
        QLinearGradient lg(base, tip);
        // Each leaf's gradient runs from a darker mix at the base (0–0.4 toward leafLight) to a
        // lighter one at the tip (0.6–1.0).
        lg.setColorAt(0, Mix(leafDark, leafLight, rnd.Next() * 0.4));
        lg.setColorAt(1, Mix(leafDark, leafLight, 0.6 + rnd.Next() * 0.4));
        p.setPen(QPen(QColor(50, 78, 50, 140), u * 0.0015));
        p.setBrush(lg);
        p.drawPath(leaf);
        p.setPen(QPen(QColor(230, 240, 220, 120), u * 0.0012));
        p.drawLine(base, base + (tip - base) * 0.8);
    }
    // Blossoms: five soft petals and a golden heart.
    for (int i = 0; i < 18; ++i) {
        // 18 blossoms, one every 20°, offset by 0.2 rad. Odd ones sit 0.02 u outside the circle
        // and even ones 0.01 u inside it.
        const double a = i * 2 * M_PI / 18 + 0.2;
        const QPointF at = centre + QPointF(std::cos(a), std::sin(a)) * (r + (i % 2 ? 0.02 : -0.01) * u);
        // Every third blossom is larger (0.03 u against 0.022 u) and pinker.
        const qreal pr = (i % 3 == 0 ? 0.03 : 0.022) * u;
        for (int k = 0; k < 5; ++k) {
            const double pa = a + k * 2 * M_PI / 5;
            // Five petal discs, each centred pr from the blossom centre with radius 1.05 pr, so
            // neighbours overlap. The golden centre, radius 0.5 pr, is drawn over them.
            const QPointF pc = at + QPointF(std::cos(pa), std::sin(pa)) * pr;
            QRadialGradient rg(pc, pr * 1.1);
            rg.setColorAt(0, QColor(255, 255, 255));
            rg.setColorAt(1, i % 3 == 0 ? QColor(240, 196, 204) : QColor(248, 232, 234));
            p.setPen(QPen(QColor(200, 160, 170, 120), u * 0.001));
            p.setBrush(rg);
            p.drawEllipse(pc, pr * 1.05, pr * 1.05);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(222, 184, 92));
        p.drawEllipse(at, pr * 0.5, pr * 0.5);
    }
    return c.image;
}

// A strip of film: dark base, sprocket holes and three frames.
QImage FilmFrame(const FrameDesign& design)
{
    Canvas c = MakeCanvas(design);
    QPainter p(&c.image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = c.unit;
    QPainterPath film;
    film.addRect(c.all);
    QPainterPath holes;
    // Holes are 0.055 × 0.075 u on a 0.11 u pitch. pellicola has aspect 2.6, so the image is 2000
    // × 769 with unit 769. The loop then places 23 holes per row, stopping before a hole would
    // cross the right edge.
    const qreal hw = 0.055 * u, hh = 0.075 * u, pitch = 0.11 * u;
    for (qreal x = 0.03 * u; x + hw < c.all.width(); x += pitch) {
        holes.addRoundedRect(QRectF(x, 0.035 * u, hw, hh), hw * 0.2, hw * 0.2);
        // The bottom row mirrors the top one, ending 0.035 u above the bottom edge. Both rows
        // clear the windows, which run from 0.15 u to 0.85 u.
        holes.addRoundedRect(QRectF(x, u - 0.035 * u - hh, hw, hh), hw * 0.2, hw * 0.2);
    }
    for (const FrameWindow& w : design.windows)
        holes.addPath(ShapePath(w.shape, Px(w.rect, u)));
    // Sprocket holes and windows are cut out of the strip in one subtraction.
    film = film.subtracted(holes);
    QLinearGradient g(0, 0, 0, c.all.height());
    g.setColorAt(0, QColor(38, 34, 32));
    g.setColorAt(0.5, QColor(22, 20, 19));
    g.setColorAt(1, QColor(36, 32, 30));
    p.fillPath(film, g);
    // A warm edge glow like light through the base.
    p.setPen(QPen(QColor(120, 84, 40, 90), u * 0.004));
    p.setBrush(Qt::NoBrush);
    // The glow lines run 0.012 u in from the top and bottom edges.
    p.drawLine(QPointF(0, 0.012 * u), QPointF(c.all.width(), 0.012 * u));
    p.drawLine(QPointF(0, u - 0.012 * u), QPointF(c.all.width(), u - 0.012 * u));
    InnerShadows(p, c, design.windows, u * 0.01, 0.4);
    return c.image;
}

// The window map: window k is filled with alpha 48 (k + 1), a little larger
// than the opening so that the photograph runs under the frame's edge.
QImage WindowMap(const FrameDesign& design, const QSize& size)
{
    // The map starts fully transparent, so pixels outside every window keep alpha 0.
    QImage map(size, QImage::Format_ARGB32);
    map.fill(Qt::transparent);
    QPainter p(&map);
    // Source mode writes each colour as given instead of blending, and antialiasing is off. Every
    // pixel therefore holds either 0 or exactly one window's alpha, and where grown windows
    // overlap, the later window replaces the earlier one.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::Antialiasing, false);
    // size is the drawn frame's size, and its height equals the unit MakeCanvas used, so the map
    // lines up with the frame pixel for pixel.
    const double unit = size.height();
    for (size_t k = 0; k < design.windows.size(); ++k) {
        const FrameWindow& w = design.windows[k];
        // Window k gets alpha 48 (k + 1): 48, 96, 144 and 192 for the four windows of
        // quattro_grafite. Alpha stays within 255 only for up to five windows (240). Each shape is
        // grown by 0.006 u, about 8 px at unit 1333.
        p.fillPath(Grown(w.shape, Px(w.rect, unit), 0.006 * unit), QColor(255, 255, 255, int(48 * (k + 1))));
    }
    return map;
}

const std::vector<FrameDesign>& AllFrames()
{
    using S = WindowShape;
    // Each design gives a file name, an aspect (width over height), its windows in frame heights,
    // and whether a window map is saved.
    static const std::vector<FrameDesign> frames = {
            {"classica_oro.png", 1.5, {Win(S::Rect, 0.115, 0.115, 1.27, 0.77)}, false},
            {"ovale_avorio.png", 0.75, {Win(S::Oval, 0.1, 0.1, 0.55, 0.8)}, false},
            {"dittico_crema.png", 1.5, {Win(S::Rect, 0.1, 0.1, 0.6, 0.8), Win(S::Rect, 0.8, 0.1, 0.6, 0.8)}, true},
            {"trittico_salvia.png",
             1.5,
             {Win(S::Rect, 0.09, 0.09, 0.84, 0.82), Win(S::Rect, 1.01, 0.09, 0.4, 0.38),
              Win(S::Rect, 1.01, 0.53, 0.4, 0.38)},
             true},
            {"quattro_grafite.png",
             1.0,
             {Win(S::Rounded, 0.08, 0.08, 0.4, 0.4), Win(S::Rounded, 0.52, 0.08, 0.4, 0.4),
              Win(S::Rounded, 0.08, 0.52, 0.4, 0.4), Win(S::Rounded, 0.52, 0.52, 0.4, 0.4)},
             true},
            {"cuori_cipria.png",
             1.5,
             {Win(S::Heart, 0.12, 0.16, 0.6, 0.66), Win(S::Heart, 0.78, 0.16, 0.6, 0.66)},
             true},
            {"istantanea.png", 0.84, {Win(S::Rect, 0.09, 0.085, 0.66, 0.66)}, true},
            {"ghirlanda.png", 1.0, {Win(S::Oval, 0.14, 0.14, 0.72, 0.72)}, true},
            {"pellicola.png",
             2.6,
             {Win(S::Rect, 0.07, 0.15, 0.76, 0.7), Win(S::Rect, 0.92, 0.15, 0.76, 0.7),
              Win(S::Rect, 1.77, 0.15, 0.76, 0.7)},
             true},
    };
    return frames;
}

QImage DrawFrame(const FrameDesign& design)
{
    const std::string& n = design.file;
    // Dispatch is by file name. Each name in AllFrames needs a branch here, and any other name
    // throws.
    if (n == "classica_oro.png")
        return GoldFrame(design);
    if (n == "ovale_avorio.png")
        return MatFrame(design,
                        {QColor(244, 238, 224), QColor(252, 250, 244), QColor(190, 156, 84), 0.014, 0.022, 0.04, true});
    if (n == "dittico_crema.png")
        return MatFrame(design,
                        {QColor(240, 232, 214), QColor(252, 249, 240), QColor(184, 150, 80), 0.012, 0.02, 0, true});
    if (n == "trittico_salvia.png")
        return MatFrame(design,
                        {QColor(178, 190, 168), QColor(246, 244, 236), QColor(255, 255, 255, 0), 0.01, 0, 0.03, false});
    if (n == "quattro_grafite.png")
        return MatFrame(design,
                        {QColor(62, 64, 68), QColor(236, 236, 232), QColor(196, 198, 204), 0.008, 0.014, 0, false});
    if (n == "cuori_cipria.png")
        return MatFrame(design,
                        {QColor(240, 214, 210), QColor(252, 244, 240), QColor(196, 160, 92), 0.012, 0.024, 0, true});
    if (n == "istantanea.png")
        return InstantFrame(design);
    if (n == "ghirlanda.png")
        return WreathFrame(design);
    if (n == "pellicola.png")
        return FilmFrame(design);
    throw std::runtime_error("no drawing for frame " + n);
}

} // namespace

const std::vector<FrameDesign>& Frames() { return AllFrames(); }

const FrameDesign& FrameNamed(const std::string& file)
{
    // Linear search. The returned reference points into AllFrames's static table, so it stays
    // valid for the rest of the program. An unknown name throws.
    for (const FrameDesign& f : AllFrames())
        if (f.file == file)
            return f;
    throw std::runtime_error("no frame named " + file);
}

void AddFrameJobs(const fs::path& root, std::vector<Job>& jobs)
{
    for (const FrameDesign& design : AllFrames()) {
        // design is captured by reference, which stays valid because it points into AllFrames's
        // static table.
        jobs.push_back([root, &design] {
            const QImage picture = DrawFrame(design);
            SavePair(root / "frame", design.file, picture, kLowLongSide);
            if (design.windowMap) {
                // The name without its extension, so "dittico_crema.png" gives
                // "dittico_crema.msk.png".
                const std::string stem = design.file.substr(0, design.file.rfind('.'));
                // The map is made at picture.size(), so it matches the saved frame. SavePair
                // receives an extra true for it.
                SavePair(root / "frame", stem + ".msk.png", WindowMap(design, picture.size()), kLowLongSide, true);
            }
        });
    }
}

} // namespace libgen
