// Clip-art: decorations with transparency for the pages (rings, hearts,
// flowers, ribbons, ornaments, doves...), each drawn on a transparent canvas
// with a soft shadow where it would lie on paper.
#include "library/generator/Catalogue.h"
#include "library/generator/Paint.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QRadialGradient>

#include <cmath>
#include <stdexcept>

namespace libgen {

namespace {

// Passed to SavePair with each finished picture; the picture itself is drawn at the full canvas
// size listed in kClipArt.
constexpr int kLowLongSide = 600;

// Point at distance r from c in direction a, in radians. Image y grows downward, so positive
// angles turn clockwise on screen: Polar((0, 0), 10, π/2) is (0, 10), straight below the centre.
QPointF Polar(QPointF c, double r, double a) { return c + QPointF(std::cos(a), std::sin(a)) * r; }

// A gold ring seen at a slant: an elliptic band with its own light.
void Ring(QPainter& p, QPointF c, qreal rx, qreal ry, qreal band, const QPainterPath* clip = nullptr)
{
    QPainterPath outer, inner;
    outer.addEllipse(c, rx, ry);
    // The hole is shifted down by 0.12 band and is only 0.8 band shorter vertically, so the band
    // is thickest at the sides and thinner at top and bottom. With band 56 it is 56 at the sides,
    // about 51.5 at the top (0.92 band) and about 38 at the bottom (0.68 band).
    inner.addEllipse(c + QPointF(0, band * 0.12), rx - band, ry - band * 0.8);
    QPainterPath ring = outer.subtracted(inner);
    // When clip is given, only the part of the band inside it is painted, which is how Rings
    // repaints a piece of one ring over the other. Every later fill uses this same clipped path,
    // so shading and highlights stay inside it too.
    if (clip)
        ring = ring.intersected(*clip);
    p.fillPath(ring, Gold(c - QPointF(rx, ry), c + QPointF(rx, ry)));
    // Shade on the inside face, light on the top rim.
    QRadialGradient shade(c + QPointF(0, -ry * 0.2), rx);
    // The shade stays fully transparent out to 70% of rx from a centre lifted 0.2 ry above c. It
    // then darkens to brown at alpha 90 at rx, so only the outer part of the band gets darker.
    shade.setColorAt(0.7, QColor(0, 0, 0, 0));
    shade.setColorAt(1.0, QColor(60, 36, 8, 90));
    p.fillPath(ring, shade);
    // The clip confines the wide highlight strokes to the band, so they cannot spill into the hole
    // or outside it. save/restore keep that clip from reaching later drawing.
    p.save();
    p.setClipPath(ring);
    p.setPen(QPen(QColor(255, 252, 230, 200), band * 0.16, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree, counted counter-clockwise from three o'clock.
    // This arc runs from 35° to 105°, across the top of the band, just inside its centre line
    // (0.86 rx, 0.92 ry).
    p.drawArc(QRectF(c.x() - rx * 0.86, c.y() - ry * 0.92, rx * 1.72, ry * 1.84), 35 * 16, 70 * 16);
    p.setPen(QPen(QColor(255, 255, 255, 120), band * 0.08, Qt::SolidLine, Qt::RoundCap));
    // The second, fainter arc runs from 200° to 240°, on the lower left of the band.
    p.drawArc(QRectF(c.x() - rx * 0.9, c.y() - ry * 0.9, rx * 1.8, ry * 1.8), 200 * 16, 40 * 16);
    p.restore();
}

void Sparkle(QPainter& p, QPointF c, qreal r, const QColor& colour)
{
    QPainterPath star;
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        // The outline alternates between r and 0.16 r every 45°. The even points at 0°, 90°, 180°
        // and 270° make four long arms, and the odd points pull the outline in between them.
        const qreal rr = i % 2 ? r * 0.16 : r;
        if (i == 0)
            star.moveTo(Polar(c, rr, a));
        else
            star.lineTo(Polar(c, rr, a));
    }
    star.closeSubpath();
    // The fill fades from white through colour to the same colour at zero alpha at r, so each arm
    // tip vanishes softly.
    QRadialGradient g(c, r);
    g.setColorAt(0, Qt::white);
    g.setColorAt(0.4, colour);
    g.setColorAt(1, QColor(colour.red(), colour.green(), colour.blue(), 0));
    p.fillPath(star, g);
    // Sparkle does not save the painter, so this no-pen setting and the white brush stay in force
    // for whoever draws next with p.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 230));
    p.drawEllipse(c, r * 0.1, r * 0.1);
}

QImage Rings()
{
    // This size must match the 1200 × 900 entry in kClipArt, or the job in AddClipArtJobs throws.
    QImage img = NewCanvas(1200, 900);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF a(470, 470), b(730, 430);
    const qreal rx = 270, ry = 250, band = 56;
    QPainterPath shadowPath;
    // A flat ellipse below both rings, drawn first with no offset so both rings lie on it.
    shadowPath.addEllipse(QPointF(600, 740), 380, 40);
    DrawShadow(p, shadowPath, QPointF(0, 0), 70, QColor(60, 40, 20, 45));
    // Order matters. Ring a is drawn, then b over it, then the top right of a again, clipped to
    // front. The result is that each ring passes over the other once, so they look linked.
    Ring(p, a, rx, ry, band);
    Ring(p, b, rx, ry, band);
    // The first ring passes in front of the second on its right side.
    QPainterPath front;
    // For a = (470, 470), rx 270 and ry 250, front spans x 605–875 and y 170–445. That is the
    // upper right of ring a, where it crosses b.
    front.addRect(QRectF(a.x() + rx * 0.5, a.y() - ry * 1.2, rx, ry * 1.1));
    Ring(p, a, rx, ry, band, &front);
    // The sparkles are drawn last so they sit over both rings: the larger one at the top of ring
    // b, the smaller on the left side of ring a.
    Sparkle(p, QPointF(b.x() - 40, b.y() - ry + 20), 80, QColor(255, 236, 170));
    Sparkle(p, QPointF(a.x() - rx + 50, a.y() + 60), 46, QColor(255, 236, 170));
    return img;
}

// The heart rotates about the rect's centre (translate, rotate, translate back), so angle, in
// degrees, spins it in place. The shadow is drawn inside the rotation, so its offset turns with
// the heart. For a 620 × 600 rect the offset is (18.6, 30) and the radius argument is 31.
void GlossyHeart(QPainter& p, const QRectF& r, const QColor& base, qreal angle)
{
    p.save();
    p.translate(r.center());
    p.rotate(angle);
    p.translate(-r.center());
    const QPainterPath heart = HeartPath(r);
    DrawShadow(p, heart, QPointF(r.width() * 0.03, r.height() * 0.05), r.width() * 0.05, QColor(80, 0, 20, 90));
    // The gradient centre is moved up and left by 15% of the width and 20% of the height. The
    // lighter stop therefore sits over the upper left, and the edge darkens toward the lower
    // right.
    QRadialGradient g(r.center() - QPointF(r.width() * 0.15, r.height() * 0.2), r.width() * 0.75);
    g.setColorAt(0, base.lighter(135));
    g.setColorAt(0.6, base);
    g.setColorAt(1, base.darker(150));
    p.fillPath(heart, g);
    // A soft highlight on the upper left lobe.
    QRadialGradient hl(QPointF(r.left() + r.width() * 0.28, r.top() + r.height() * 0.22), r.width() * 0.16);
    hl.setColorAt(0, QColor(255, 255, 255, 170));
    hl.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(heart, hl);
    p.restore();
}

QImage Hearts()
{
    QImage img = NewCanvas(1200, 1000);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The two rects overlap from x 520 to 740. The pale heart, tilted 14°, is drawn second, so it
    // lies over the red one tilted −12°.
    GlossyHeart(p, QRectF(120, 180, 620, 600), QColor(196, 40, 64), -12);
    GlossyHeart(p, QRectF(520, 300, 540, 520), QColor(236, 142, 160), 14);
    return img;
}

// A curved stem with pairs of leaves, in soft sage greens.
void Sprig(QPainter& p, const QPainterPath& stem, int leaves, qreal leafLen, uint32_t seed)
{
    // rnd is seeded from seed, so the same seed always gives the same leaves. The draws happen in
    // a fixed order (one length per position, then one lean per leaf), so changing leaves shifts
    // every later value.
    Random rnd(seed);
    p.setPen(QPen(QColor(96, 120, 84), leafLen * 0.06, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(stem);
    for (int i = 0; i < leaves; ++i) {
        // Leaves sit at length fractions from 0.08 up to 0.08 + 0.9 (leaves − 1)/leaves. For 9
        // leaves these are 0.08, 0.18 … 0.88.
        const qreal t = 0.08 + 0.9 * i / leaves;
        const QPointF at = stem.pointAtPercent(t);
        // angleAtPercent gives degrees counter-clockwise with y pointing up. Negating it and
        // converting to radians gives the tangent direction in Polar's y-down terms.
        const double a = -stem.angleAtPercent(t) * M_PI / 180;
        // Leaves shrink toward the tip, each also scaled by a random 0.9–1.1. With leafLen 190 the
        // first is about 183 long and the last about 115.
        const qreal len = leafLen * (1.0 - 0.45 * t) * rnd.Range(0.9, 1.1);
        for (int side : {-1, 1}) {
            // The last position keeps only its side −1 leaf, leaving the tip to the bud.
            if (i == leaves - 1 && side == 1)
                continue;
            // Each leaf leans 0.7–1.0 rad away from the stem, on its own side.
            const double la = a + side * rnd.Range(0.7, 1.0);
            const QPointF tip = Polar(at, len, la);
            const QPainterPath leaf = LeafPath(at, tip, len * 0.3);
            QLinearGradient g(at, tip);
            g.setColorAt(0, QColor(104, 138, 96));
            g.setColorAt(1, QColor(168, 192, 150));
            p.setPen(QPen(QColor(80, 104, 72, 150), len * 0.02));
            p.setBrush(g);
            p.drawPath(leaf);
            p.setPen(QPen(QColor(230, 240, 220, 140), len * 0.015));
            // The pale vein stops at 85% of the leaf, short of the tip.
            p.drawLine(at, at + (tip - at) * 0.85);
        }
    }
    // The tip of the stem ends in a bud leaf.
    const QPointF end = stem.pointAtPercent(1.0);
    // The bud points along the stem's end direction and is half of leafLen long.
    const double a = -stem.angleAtPercent(1.0) * M_PI / 180;
    p.setBrush(QColor(150, 178, 132));
    p.setPen(Qt::NoPen);
    p.drawPath(LeafPath(end, Polar(end, leafLen * 0.5, a), leafLen * 0.14));
}

QImage Branch()
{
    // The 1400 × 700 canvas matches kClipArt. The stem rises from (80, 560) at lower left to
    // (1320, 200) at upper right and carries nine leaf positions, with leafLen 190 and seed 3.
    QImage img = NewCanvas(1400, 700);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath stem;
    stem.moveTo(80, 560);
    stem.cubicTo(400, 420, 800, 300, 1320, 200);
    Sprig(p, stem, 9, 190, 3);
    return img;
}

// A satin bow: two loops and two tails with a knot.
QImage Bow()
{
    QImage img = NewCanvas(1200, 1000);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor satin(226, 176, 180);
    const QPointF k(600, 400);
    // fill paints one piece of satin: a five-stop gradient from `from` to `to`, dark at both ends
    // with two light bands between, inside an outline darker still. Callers pass a line across the
    // piece, so the light bands run along it.
    auto fill = [&](const QPainterPath& path, QPointF from, QPointF to) {
        QLinearGradient g(from, to);
        g.setColorAt(0, satin.darker(125));
        g.setColorAt(0.35, satin.lighter(118));
        g.setColorAt(0.55, satin);
        g.setColorAt(0.8, satin.lighter(110));
        g.setColorAt(1, satin.darker(135));
        p.setPen(QPen(satin.darker(150), 3));
        p.setBrush(g);
        p.drawPath(path);
    };
    // all gathers every piece so that one shadow can be drawn beneath the whole bow before any
    // piece is painted.
    QPainterPath all;
    QPainterPath tailL, tailR, loopL, loopR;
    // Each tail is a closed band: down one edge, across a notched end, and back up the other edge.
    // At the end, the middle point k + (−210, 520) is set in between (−300, 540) and (−170, 580),
    // which cuts a V into the tail. The two tails start on opposite sides of k and cross under the
    // knot.
    tailL.moveTo(k + QPointF(-30, 20));
    tailL.cubicTo(k + QPointF(-90, 200), k + QPointF(-200, 360), k + QPointF(-300, 540));
    tailL.lineTo(k + QPointF(-210, 520));
    tailL.lineTo(k + QPointF(-170, 580));
    tailL.cubicTo(k + QPointF(-90, 380), k + QPointF(-10, 200), k + QPointF(20, 30));
    tailL.closeSubpath();
    tailR.moveTo(k + QPointF(20, 20));
    tailR.cubicTo(k + QPointF(110, 190), k + QPointF(220, 340), k + QPointF(330, 500));
    tailR.lineTo(k + QPointF(240, 500));
    tailR.lineTo(k + QPointF(210, 570));
    tailR.cubicTo(k + QPointF(120, 380), k + QPointF(30, 200), k + QPointF(-20, 30));
    tailR.closeSubpath();
    // Each loop leaves k and returns to it, a closed teardrop reaching about 470 to the side.
    loopL.moveTo(k);
    loopL.cubicTo(k + QPointF(-200, -260), k + QPointF(-520, -200), k + QPointF(-470, 40));
    loopL.cubicTo(k + QPointF(-430, 200), k + QPointF(-200, 120), k);
    loopR.moveTo(k);
    loopR.cubicTo(k + QPointF(200, -260), k + QPointF(520, -200), k + QPointF(470, 40));
    loopR.cubicTo(k + QPointF(430, 200), k + QPointF(200, 120), k);
    for (const QPainterPath* path : {&tailL, &tailR, &loopL, &loopR})
        all.addPath(*path);
    DrawShadow(p, all, QPointF(10, 22), 24, QColor(90, 40, 40, 80));
    // Paint order: tails first, then loops over them, then folds, then the knot, which covers the
    // point k where every piece meets.
    fill(tailL, k + QPointF(-250, 300), k + QPointF(-60, 360));
    fill(tailR, k + QPointF(60, 300), k + QPointF(280, 260));
    fill(loopL, k + QPointF(-300, -160), k + QPointF(-300, 140));
    fill(loopR, k + QPointF(300, -160), k + QPointF(300, 140));
    // The inner folds of the loops.
    p.setPen(Qt::NoPen);
    for (int s : {-1, 1}) {
        QPainterPath fold;
        fold.moveTo(k);
        // Each fold is a thin crescent in the upper part of its loop. It is filled at alpha 60, so
        // the satin shows through.
        fold.cubicTo(k + QPointF(s * 160, -90), k + QPointF(s * 330, -60), k + QPointF(s * 380, 20));
        fold.cubicTo(k + QPointF(s * 300, 40), k + QPointF(s * 150, 40), k);
        p.setBrush(QColor(120, 60, 66, 60));
        p.drawPath(fold);
    }
    QPainterPath knot;
    // The knot is 140 wide and 150 tall, running from 80 above k to 70 below it.
    knot.addRoundedRect(QRectF(k.x() - 70, k.y() - 80, 140, 150), 50, 50);
    fill(knot, k + QPointF(-70, 0), k + QPointF(70, 0));
    return img;
}

// A corner flourish: scrolls in gold that fit the top-left corner of a page.
void Scroll(QPainterPath& path, QPointF c, qreal r, double a0, double turns, int dir)
{
    // Appends an 81-point spiral to path as a new subpath. It starts at angle a0 on a circle of
    // radius r about c and shrinks linearly to 0.22 r after `turns` full turns; dir 1 winds
    // clockwise on screen and −1 counter-clockwise. Callers choose c, r and a0 so the first point
    // lands on the end of the curve already in path.
    const int steps = 80;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        const double a = a0 + dir * t * turns * 2 * M_PI;
        const qreal rr = r * (1 - 0.78 * t);
        const QPointF pt = Polar(c, rr, a);
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
}

// Turns the centre line into an outline `width` wide, with round caps and joins, and fills it. The
// gold gradient spans `span` (here the whole canvas) rather than the stroke, so all strokes in one
// picture share a single sweep of light.
void GoldStroke(QPainter& p, const QPainterPath& line, qreal width, const QRectF& span)
{
    QPainterPathStroker s;
    s.setWidth(width);
    s.setCapStyle(Qt::RoundCap);
    s.setJoinStyle(Qt::RoundJoin);
    const QPainterPath body = s.createStroke(line);
    p.fillPath(body, Gold(span.topLeft(), span.bottomRight()));
}

QImage Corner()
{
    QImage img = NewCanvas(1000, 1000);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF span(0, 0, 1000, 1000);
    QPainterPath all;
    // Two long arms along the edges, curling in at their ends.
    QPainterPath top;
    top.moveTo(60, 60);
    top.cubicTo(300, 40, 600, 90, 820, 70);
    // For top, centre (820, 130), r 60 and a0 −π/2 put the spiral's first point at (820, 70), the
    // end of the cubic. Left mirrors this across the diagonal: centre (130, 820) with a0 π gives
    // (70, 820).
    Scroll(top, QPointF(820, 130), 60, -M_PI / 2, 1.3, 1);
    QPainterPath left;
    left.moveTo(60, 60);
    left.cubicTo(40, 300, 90, 600, 70, 820);
    Scroll(left, QPointF(130, 820), 60, M_PI, 1.3, -1);
    // A large scroll in the corner and two small ones.
    QPainterPath big;
    big.moveTo(60, 60);
    big.cubicTo(200, 120, 330, 240, 330, 360);
    // big ends at (330, 360), and its spiral (centre (260, 360), radius 70, a0 0) starts there. s1
    // and s2 are near mirror images across the diagonal and wind with opposite dir.
    Scroll(big, QPointF(260, 360), 70, 0, 1.4, 1);
    QPainterPath s1, s2;
    s1.moveTo(150, 70);
    s1.cubicTo(260, 110, 400, 100, 470, 180);
    Scroll(s1, QPointF(420, 220), 60, -0.6, 1.2, 1);
    s2.moveTo(70, 150);
    s2.cubicTo(110, 260, 100, 400, 180, 470);
    Scroll(s2, QPointF(220, 420), 60, 2.2, 1.2, -1);
    for (const QPainterPath* l : {&top, &left, &big, &s1, &s2})
        all.addPath(*l);
    // The shadow is built from the outline of all centre lines at width 18, the widest stroke
    // used. It is drawn before any gold, so it lies underneath.
    QPainterPathStroker shadowStroker;
    shadowStroker.setWidth(18);
    DrawShadow(p, shadowStroker.createStroke(all), QPointF(5, 8), 10, QColor(60, 40, 10, 90));
    GoldStroke(p, top, 14, span);
    GoldStroke(p, left, 14, span);
    // big is the widest stroke at 18, the arms are 14 and the small scrolls 10.
    GoldStroke(p, big, 18, span);
    GoldStroke(p, s1, 10, span);
    GoldStroke(p, s2, 10, span);
    // Leaves and a pearl at the corner.
    for (const auto& leaf :
         {std::pair{QPointF(300, 120), QPointF(380, 40)}, std::pair{QPointF(120, 300), QPointF(40, 380)},
          std::pair{QPointF(560, 75), QPointF(640, 10)}, std::pair{QPointF(75, 560), QPointF(10, 640)}}) {
        // The leaves come in pairs mirrored across the diagonal x = y, each reaching from a point
        // near an arm out toward the page edge.
        const QPainterPath l = LeafPath(leaf.first, leaf.second, 30);
        p.fillPath(l, Gold(leaf.first, leaf.second));
    }
    // The gradient centre (52, 52) sits up and left of the pearl's centre (60, 60), which places
    // the white highlight on its upper left. The pearl covers (60, 60), where top, left and big
    // all begin.
    QRadialGradient pearl(QPointF(52, 52), 40);
    pearl.setColorAt(0, Qt::white);
    pearl.setColorAt(0.7, QColor(240, 232, 220));
    pearl.setColorAt(1, QColor(196, 184, 170));
    p.setPen(Qt::NoPen);
    p.setBrush(pearl);
    p.drawEllipse(QPointF(60, 60), 34, 34);
    return img;
}

// A white dove in flight with an olive twig.
QImage Dove()
{
    QImage img = NewCanvas(1200, 1000);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.moveTo(220, 520);                       // beak
    body.cubicTo(260, 470, 330, 440, 380, 450);  // head top
    body.cubicTo(470, 470, 560, 540, 700, 560);  // back
    body.cubicTo(820, 570, 930, 540, 1060, 450); // tail top
    body.quadTo(1110, 470, 1130, 500);           // tail fan
    body.quadTo(1110, 530, 1140, 560);
    body.quadTo(1100, 570, 1060, 560);
    body.cubicTo(960, 640, 820, 690, 660, 690); // belly
    body.cubicTo(500, 690, 380, 620, 330, 560); // chest
    body.cubicTo(300, 540, 260, 535, 220, 520);
    body.closeSubpath();
    // wingArea is a rough triangle around the raised wing and is used only for the shadow. United
    // with body, it gives one shadow for the whole bird, drawn before any feather.
    QPainterPath wingArea;
    wingArea.moveTo(560, 500);
    wingArea.lineTo(380, 90);
    wingArea.quadTo(700, 60, 920, 250);
    wingArea.closeSubpath();
    DrawShadow(p, body.united(wingArea), QPointF(14, 26), 30, QColor(60, 70, 90, 60));
    // The raised wing: long primaries behind, shorter coverts over them,
    // every feather with a rounded tip.
    const QPointF root(560, 500);
    // A round cap reaches width/2 past the end of a stroke, so the shaft is cut short by that much
    // and the rounded tip lands exactly len from base. For width 72, a shaft of len − 36 plus a 36
    // cap. simplified() merges the stroke outline into a single path, which is drawn and returned.
    auto feather = [&](QPointF base, double angle, qreal len, qreal width, const QColor& tipColour) {
        const QPointF tip = Polar(base, len, angle);
        // A long feather with a round end: a capsule along its shaft.
        QPainterPath shaft;
        shaft.moveTo(base);
        shaft.lineTo(Polar(base, len - width / 2, angle));
        QPainterPathStroker capsule;
        capsule.setWidth(width);
        capsule.setCapStyle(Qt::RoundCap);
        const QPainterPath f = capsule.createStroke(shaft).simplified();
        QLinearGradient fg(base, tip);
        fg.setColorAt(0, QColor(255, 255, 255));
        fg.setColorAt(1, tipColour);
        p.setPen(QPen(QColor(168, 178, 196), 2));
        p.setBrush(fg);
        p.drawPath(f);
        return f;
    };
    QPainterPath wing;
    // Eight primaries fan from −1.95 to −0.83 rad, which points upward on screen because y grows
    // downward. Each base is 22 further right and 6 higher than the last, and each feather is 22
    // shorter, from 430 down to 276.
    for (int i = 0; i < 8; ++i) {
        const double angle = -1.95 + i * 0.16;
        wing.addPath(feather(root + QPointF(i * 22, -i * 6), angle, 430 - i * 22, 72, QColor(214, 222, 234)));
    }
    // Seven coverts, drawn after the primaries so they lie over them: −1.85 to −0.83 rad, lengths
    // 250 down to 166, width 64.
    for (int i = 0; i < 7; ++i) {
        const double angle = -1.85 + i * 0.17;
        feather(root + QPointF(i * 20, 0), angle, 250 - i * 14, 64, QColor(236, 240, 246));
    }
    // The body over the wing's root.
    QLinearGradient g(QPointF(400, 400), QPointF(700, 700));
    g.setColorAt(0, QColor(255, 255, 255));
    g.setColorAt(1, QColor(214, 220, 228));
    p.setPen(QPen(QColor(150, 160, 176), 3));
    p.setBrush(g);
    // The body is drawn after both feather sets, so it covers the feather bases around root.
    p.drawPath(body);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 70));
    p.drawEllipse(QPointF(300, 480), 9, 9);
    p.setBrush(QColor(222, 170, 110));
    QPainterPath beak;
    beak.moveTo(232, 508);
    beak.lineTo(180, 526);
    beak.lineTo(236, 530);
    beak.closeSubpath();
    p.drawPath(beak);
    // The twig in its beak.
    QPainterPath stem;
    // The stem starts at (200, 522), at the beak, and hangs downward. Sprig adds 4 leaves of
    // length 90 with seed 9.
    stem.moveTo(200, 522);
    stem.cubicTo(150, 600, 120, 700, 130, 800);
    Sprig(p, stem, 4, 90, 9);
    return img;
}

// A five-petal blossom with a second ring of petals, in blush and cream.
void Blossom(QPainter& p, QPointF c, qreal r, const QColor& petal, double turn)
{
    // Two rings of five petals. The inner ring has radius 0.62 r and is turned by half a petal
    // step (π/5, 36°), so each inner petal lies between two outer ones and is painted over them.
    for (int ring = 0; ring < 2; ++ring) {
        const int n = 5;
        const qreal rr = ring == 0 ? r : r * 0.62;
        for (int i = 0; i < n; ++i) {
            const double a = turn + (i + ring * 0.5) * 2 * M_PI / n;
            const QPointF tip = Polar(c, rr, a);
            QPainterPath pp;
            // side is perpendicular to the petal's axis and 0.55 of its length. The outgoing cubic
            // bulges by side and the return by −side, giving a symmetric petal from c to tip.
            const QPointF side = Polar(QPointF(0, 0), rr * 0.55, a + M_PI / 2);
            pp.moveTo(c);
            pp.cubicTo(c + (tip - c) * 0.3 + side, tip + side * 0.9, tip);
            pp.cubicTo(tip - side * 0.9, c + (tip - c) * 0.3 - side, c);
            QRadialGradient g(c, rr);
            // Petals darken toward the centre, and the inner ring darkens more (128 against 118).
            g.setColorAt(0, petal.darker(ring == 0 ? 118 : 128));
            g.setColorAt(0.5, petal);
            g.setColorAt(1, petal.lighter(112));
            p.setPen(QPen(petal.darker(140), rr * 0.012));
            p.setBrush(g);
            p.drawPath(pp);
        }
    }
    QRadialGradient heart(c, r * 0.16);
    heart.setColorAt(0, QColor(250, 220, 130));
    heart.setColorAt(1, QColor(190, 140, 60));
    p.setPen(Qt::NoPen);
    p.setBrush(heart);
    p.drawEllipse(c, r * 0.14, r * 0.14);
    // The stamen dots are seeded with r cut to an integer, so a blossom's dots depend only on its
    // size. Radius 210 always gives the same fourteen dots, and two blossoms of equal r would get
    // identical dots.
    Random rnd{uint32_t(r)};
    p.setBrush(QColor(160, 110, 40));
    for (int i = 0; i < 14; ++i)
        p.drawEllipse(Polar(c, r * rnd.Range(0.12, 0.22), rnd.Range(0, 2 * M_PI)), r * 0.018, r * 0.018);
}

QImage Flowers()
{
    QImage img = NewCanvas(1200, 1000);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath stem1, stem2;
    // The stems begin at (560, 560) and (640, 560), under the blossoms, and are drawn first so the
    // blossoms hide their starts. Seeds 21 and 22 give each sprig its own leaves.
    stem1.moveTo(560, 560);
    stem1.cubicTo(420, 640, 260, 700, 90, 860);
    stem2.moveTo(640, 560);
    stem2.cubicTo(800, 640, 960, 720, 1120, 900);
    Sprig(p, stem1, 5, 150, 21);
    Sprig(p, stem2, 5, 150, 22);
    Blossom(p, QPointF(420, 470), 210, QColor(244, 206, 208), 0.3);
    Blossom(p, QPointF(800, 430), 180, QColor(250, 236, 226), 0.9);
    // The smallest blossom is drawn last, so it sits on top, above and between the other two.
    Blossom(p, QPointF(610, 250), 150, QColor(236, 180, 188), 0.1);
    return img;
}

// A horizontal ornament: mirrored scrolls either side of a small heart.
QImage Divider()
{
    QImage img = NewCanvas(1600, 400);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF span(0, 0, 1600, 400);
    QPainterPath all;
    // Each pass draws one half of the ornament, mirrored about x = 800, because s multiplies every
    // horizontal offset.
    for (int s : {-1, 1}) {
        QPainterPath arm;
        arm.moveTo(800 + s * 70, 200);
        arm.cubicTo(800 + s * 300, 120, 800 + s * 500, 300, 800 + s * 700, 200);
        QPainterPath curl;
        curl.moveTo(800 + s * 180, 175);
        curl.cubicTo(800 + s * 260, 110, 800 + s * 360, 120, 800 + s * 360, 180);
        // a0 is 0 on the right and π on the left, so the spiral begins at the curl's end point:
        // for s = 1, centre x 1120 plus radius 40 gives 1160 = 800 + 360. curl winds with s and
        // curl2 with −s, so the two curls on one side turn opposite ways and each half mirrors the
        // other.
        Scroll(curl, QPointF(800 + s * 320, 180), 40, s > 0 ? 0 : M_PI, 1.2, s);
        QPainterPath curl2;
        curl2.moveTo(800 + s * 420, 245);
        curl2.cubicTo(800 + s * 480, 300, 800 + s * 560, 290, 800 + s * 570, 240);
        Scroll(curl2, QPointF(800 + s * 535, 240), 35, s > 0 ? 0 : M_PI, 1.2, -s);
        all.addPath(arm);
        all.addPath(curl);
        all.addPath(curl2);
        GoldStroke(p, arm, 11, span);
        GoldStroke(p, curl, 8, span);
        GoldStroke(p, curl2, 8, span);
        p.setPen(Qt::NoPen);
        // A small bead at the outer end of the arm, which ends at (800 ± 700, 200). The bead has
        // its own small gold span.
        p.setBrush(Gold(QPointF(800 + s * 700, 190), QPointF(800 + s * 720, 210)));
        p.drawEllipse(QPointF(800 + s * 706, 198), 12, 12);
    }
    // The heart's box, 740–860, is centred on x 800 between the arms' inner ends at 730 and 870.
    // It is drawn unrotated in a gold tone.
    GlossyHeart(p, QRectF(740, 150, 120, 110), QColor(206, 166, 92), 0);
    return img;
}

QImage Butterfly()
{
    QImage img = NewCanvas(1000, 900);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(500, 450);
    QPainterPath wings;
    // Each pass draws one side, mirrored about c by s. The upper and lower wings are separate
    // closed paths that start and end at c.
    for (int s : {-1, 1}) {
        QPainterPath up, low;
        up.moveTo(c);
        up.cubicTo(c + QPointF(s * 120, -380), c + QPointF(s * 460, -400), c + QPointF(s * 400, -120));
        up.cubicTo(c + QPointF(s * 370, -20), c + QPointF(s * 160, 10), c);
        low.moveTo(c);
        low.cubicTo(c + QPointF(s * 300, 20), c + QPointF(s * 360, 300), c + QPointF(s * 200, 320));
        low.cubicTo(c + QPointF(s * 90, 330), c + QPointF(s * 40, 150), c);
        wings.addPath(up);
        wings.addPath(low);
        for (const QPainterPath* w : {&up, &low}) {
            // The radial fill is centred on the body with radius 460, so every wing shades from
            // pale near the body to dark at the tips under one shared light.
            QRadialGradient g(c, 460);
            g.setColorAt(0, QColor(250, 222, 160));
            g.setColorAt(0.5, QColor(226, 170, 110));
            g.setColorAt(1, QColor(168, 100, 70));
            p.setPen(QPen(QColor(110, 70, 50), 4));
            p.setBrush(g);
            p.drawPath(*w);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 250, 235, 200));
        p.drawEllipse(c + QPointF(s * 300, -180), 34, 34);
        p.drawEllipse(c + QPointF(s * 190, 200), 24, 24);
        p.setPen(QPen(QColor(120, 80, 56, 120), 3));
        p.setBrush(Qt::NoBrush);
        // Four veins per side run out from the body. Relative to c they end at (±150, −260),
        // (±210, −200), (±270, −140) and (±330, −80).
        for (int k = 0; k < 4; ++k)
            p.drawLine(c, c + QPointF(s * (150 + 60 * k), -260 + 60 * k));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(80, 56, 44));
    // The body, 36 × 360 centred on c, is drawn after the wings so it covers their roots.
    p.drawEllipse(QRectF(c.x() - 18, c.y() - 170, 36, 360));
    p.setPen(QPen(QColor(80, 56, 44), 5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath antenna;
    // The two antennae are separate subpaths of one path. They start at the top of the body and
    // are drawn with round caps.
    antenna.moveTo(c + QPointF(-6, -160));
    antenna.cubicTo(c + QPointF(-40, -260), c + QPointF(-90, -300), c + QPointF(-120, -300));
    antenna.moveTo(c + QPointF(6, -160));
    antenna.cubicTo(c + QPointF(40, -260), c + QPointF(90, -300), c + QPointF(120, -300));
    p.drawPath(antenna);
    return img;
}

// Two wedding bells tied with a ribbon.
QImage Bells()
{
    QImage img = NewCanvas(1000, 1000);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int s : {-1, 1}) {
        // Each bell is drawn in its own coordinates, with the origin at (350 or 650, 420) and a
        // tilt of ±16°, so its outline is written around (0, 0). save/restore reset the transform
        // before the other bell. The shadow is drawn inside the transform, so its offset tilts
        // with the bell.
        p.save();
        p.translate(500 + s * 150, 420);
        p.rotate(s * 16);
        QPainterPath bell;
        // The outline runs from the crown at y −260 down to a flared mouth at y 200, 500 wide.
        bell.moveTo(0, -260);
        bell.cubicTo(120, -260, 150, -100, 170, 60);
        bell.cubicTo(180, 140, 240, 170, 250, 200);
        bell.lineTo(-250, 200);
        bell.cubicTo(-240, 170, -180, 140, -170, 60);
        bell.cubicTo(-150, -100, -120, -260, 0, -260);
        DrawShadow(p, bell, QPointF(12, 20), 24, QColor(60, 40, 10, 80));
        p.fillPath(bell, Gold(QPointF(-250, 0), QPointF(250, 0)));
        QRadialGradient shine(QPointF(-60, -120), 200);
        shine.setColorAt(0, QColor(255, 255, 240, 120));
        shine.setColorAt(1, QColor(255, 255, 240, 0));
        p.fillPath(bell, shine);
        p.setPen(QPen(QColor(120, 86, 30), 8));
        // A dark band just inside the mouth at y 182. The clapper ball hangs below the mouth at y
        // 236.
        p.drawLine(QPointF(-235, 182), QPointF(235, 182));
        p.setPen(Qt::NoPen);
        p.setBrush(Gold(QPointF(-40, 200), QPointF(40, 260)));
        p.drawEllipse(QPointF(0, 236), 40, 40);
        p.restore();
    }
    // A small bow where the bells meet.
    const QImage bow = Bow();
    // The whole 1200 × 1000 Bow canvas is scaled into 320 × 267, keeping its 1.2 ratio. It is
    // drawn last, over the bells' crowns.
    p.drawImage(QRectF(340, 60, 320, 267), bow);
    return img;
}

QImage Sparkles()
{
    QImage img = NewCanvas(1000, 1000);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Seed 5 makes the scatter repeat exactly. Each star takes its x, y and radius from rnd in
    // that order.
    Random rnd(5);
    for (int i = 0; i < 26; ++i) {
        const QPointF c(rnd.Range(80, 920), rnd.Range(80, 920));
        // The first four stars are enlarged 1.6 times, up to a radius of 176.
        const qreal r = rnd.Range(20, 110) * (i < 4 ? 1.6 : 1.0);
        // Every third star (i = 0, 3, 6 …) is near white, and the rest are warm gold.
        Sparkle(p, c, r, i % 3 ? QColor(255, 226, 150) : QColor(255, 250, 236));
    }
    return img;
}

// Scattered rose petals.
QImage Petals()
{
    QImage img = NewCanvas(1200, 900);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Seed 17 fixes the scatter. Each petal takes x, y, size and rotation from rnd in that order,
    // so inserting a draw shifts every later petal.
    Random rnd(17);
    for (int i = 0; i < 18; ++i) {
        const QPointF c(rnd.Range(120, 1080), rnd.Range(120, 780));
        const qreal r = rnd.Range(50, 90);
        p.save();
        p.translate(c);
        p.rotate(rnd.Range(0, 360));
        QPainterPath petal;
        // The petal is drawn about its own origin, after translate and rotate put it in place. It
        // comes to a point at (0, r) and is notched at (0, −0.7 r) between two rounded lobes.
        petal.moveTo(0, r);
        petal.cubicTo(-r * 1.1, r * 0.3, -r * 0.8, -r * 0.9, 0, -r * 0.7);
        petal.cubicTo(r * 0.8, -r * 0.9, r * 1.1, r * 0.3, 0, r);
        DrawShadow(p, petal, QPointF(4, 8), 10, QColor(90, 20, 30, 70));
        QRadialGradient g(QPointF(0, -r * 0.2), r * 1.1);
        // Every third petal (6 of the 18) is pale, and the rest are deep rose.
        const QColor base = i % 3 == 0 ? QColor(244, 214, 216) : QColor(208, 70, 96);
        g.setColorAt(0, base.lighter(120));
        g.setColorAt(1, base.darker(125));
        p.fillPath(petal, g);
        p.restore();
    }
    return img;
}

// One drawable: the output file name, the function that draws it, and the canvas size that
// function must return. AddClipArtJobs checks the size, and ClipArtAspect reads it without
// drawing.
struct ClipDef {
    const char* file;
    QImage (*draw)();
    int width, height; // the canvas each drawing makes
};

// The order here sets the order of ClipArtNames and of the jobs.
const ClipDef kClipArt[] = {
        {"fedi.png", Rings, 1200, 900},         {"cuori.png", Hearts, 1200, 1000},
        {"rametto.png", Branch, 1400, 700},     {"fiocco.png", Bow, 1200, 1000},
        {"angolo_oro.png", Corner, 1000, 1000}, {"colomba.png", Dove, 1200, 1000},
        {"fiori.png", Flowers, 1200, 1000},     {"fregio.png", Divider, 1600, 400},
        {"farfalla.png", Butterfly, 1000, 900}, {"campane.png", Bells, 1000, 1000},
        {"stelline.png", Sparkles, 1000, 1000}, {"petali.png", Petals, 1200, 900},
};

} // namespace

const std::vector<std::string>& ClipArtNames()
{
    // Built once, on the first call, from kClipArt. C++ runs a local static's initialiser only
    // once, even with concurrent callers.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const ClipDef& c : kClipArt)
            v.emplace_back(c.file);
        return v;
    }();
    return names;
}

double ClipArtAspect(const std::string& file)
{
    // Linear search by file name, returning width over height without drawing: 4.0 for
    // "fregio.png" (1600 / 400). An unknown name throws.
    for (const ClipDef& c : kClipArt)
        if (file == c.file)
            return double(c.width) / c.height;
    throw std::runtime_error("no clip-art named " + file);
}

void AddClipArtJobs(const fs::path& root, std::vector<Job>& jobs)
{
    // One job per entry. root and the entry are captured by value, and file points to a string
    // literal, so each job can run on its own after this returns.
    for (const ClipDef& c : kClipArt)
        jobs.push_back([root, c] {
            const QImage picture = c.draw();
            // A drawing whose canvas disagrees with the table's width and height throws here
            // instead of being saved.
            if (picture.width() != c.width || picture.height() != c.height)
                throw std::runtime_error(std::string("clip-art ") + c.file + " is not the size its table says");
            // Pictures go under root/image, with kLowLongSide passed to SavePair.
            SavePair(root / "image", c.file, picture, kLowLongSide);
        });
}

} // namespace libgen
