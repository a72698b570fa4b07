/*
 * Converts between ruler values (album millimetres) and pixels, lists the ticks to draw, and
 * derives each ruler's scale, scroll and maximum from the page size, pane, zoom and pan.
 * RulerScale holds one ruler's state: PixelOf maps a value forward, ValueAt maps back, and
 * RulerTicks walks the values through PixelOf. FitRulers returns a RulerFit. The guide conversions
 * use only its maxX and maxY, so they stay the same whatever the zoom or pan.
 */
#include "app/core/RulerScale.h"

#include <cmath>

namespace app {

void RulerScale::SetPixelsPerUnit(float pixels)
{
    scale = pixels;
    // Below 5 pixels per unit, ticks every unit would be packed too tightly. At scale 4, step 5
    // puts ticks 20 pixels apart.
    step = pixels < 5.0f ? 5 : 1;
}

int RulerScale::PixelOf(int value) const { return int(float(value) * scale + float(origin)) - scroll; }

int RulerScale::ValueAt(int pixel) const
{
    // The negated test catches zero, negative and NaN, so the division below never runs on them.
    if (!(scale > 0.0f))
        return -1;
    // Inverts PixelOf with rounding. With origin 10, scroll 0 and scale 4, pixel 50 gives floor(40
    // / 4 + 0.5) = 10.
    const double v = std::floor(double(pixel + scroll - origin) / double(scale) + 0.5);
    if (v < 0.0 || v > double(maximum))
        return -1;
    return int(v);
}

std::vector<RulerTick> RulerTicks(const RulerScale& ruler, int length)
{
    std::vector<RulerTick> ticks;
    if (ruler.step <= 0 || !(ruler.scale > 0.0f))
        return ticks;
    int counter = 0;
    // The counter advances once per tick value, drawn or not. With step 1, values 0 and 10 get
    // long ticks labelled 0 and 1, and 5 gets a medium one. With step 5, long ticks fall every 50
    // units.
    for (int v = 0; v <= ruler.maximum; v += ruler.step, counter = (counter + 1) % 10) {
        const int p = ruler.PixelOf(v);
        if (p < 0)
            continue; // still counts
        // Positions grow with the value when scale > 0, so no later value can fall inside the
        // length.
        if (p > length)
            break;
        RulerTick t{p, RulerTick::Short, 0};
        if (counter == 0) {
            t.kind = RulerTick::Long;
            t.number = v / 10 + ruler.labelBase;
        } else if (counter == 5) {
            t.kind = RulerTick::Medium;
        }
        ticks.push_back(t);
    }
    return ticks;
}

RulerFit FitRulers(int pageWidthMm, int pageHeightMm, float pageAspect, int viewWidth, int viewHeight, float zoomX,
                   float zoomY, float panX, float panY)
{
    RulerFit fit;
    // The page in album units: a spread is wider by the page's aspect.
    const float baseAspect = pageHeightMm > 0 ? float(pageWidthMm) / float(pageHeightMm) : 2.0f;
    // Widens the page width for spreads. A 200 x 100 mm page shown at aspect 4 has base aspect 2,
    // widen 2, and wa = 400.
    const float widen = baseAspect > 0.0f && pageAspect > 0.0f ? pageAspect / baseAspect : 1.0f;
    const int wa = pageWidthMm > 0 ? int(float(pageWidthMm) * widen) : 100;
    const int ha = pageHeightMm > 0 ? pageHeightMm : 100;
    // The page view's rectangle: the page's proportions fitted into the pane.
    const float aspect = pageAspect > 0.0f ? pageAspect : 2.0f;
    float fittedW = float(viewWidth), fittedH = float(viewHeight);
    // If the pane is wider than the page's aspect, the height limits the fit; otherwise the width
    // does.
    if (viewHeight > 0 && aspect < float(viewWidth) / float(viewHeight))
        fittedW = float(viewHeight) * aspect;
    else
        fittedH = float(viewWidth) / aspect;
    float k = 10.0f;
    if (ha >= 1)
        k = fittedH / float(ha);
    else if (wa >= 1)
        k = fittedW / float(wa);
    fit.unitPixels = k;
    fit.scale = zoomX * k;
    fit.maxX = wa;
    fit.maxY = ha;
    // Centres the zoomed page in the pane, then shifts it by the pan. Pan is measured in page
    // heights, so it is multiplied by ha x k in both scrolls.
    fit.scrollX = int(-(float(viewWidth) - zoomX * float(wa) * k) / 2.0f) - int(panX * float(ha) * k);
    fit.scrollY = int(panY * float(ha) * k) + int(-(float(viewHeight) - zoomY * float(ha) * k) / 2.0f);
    return fit;
}

float GuideXFromValue(int value, const RulerFit& fit)
{
    // Measures x from the page's centre in page heights. Value maxX / 2 gives 0, and a maxY of 0
    // gives 0 without dividing.
    return fit.maxY > 0 ? (float(value) - float(fit.maxX) / 2.0f) / float(fit.maxY) : 0.0f;
}

float GuideYFromValue(int value, const RulerFit& fit)
{
    // Value 0, the page's top, maps to 0.5 and value maxY maps to -0.5.
    return fit.maxY > 0 ? 0.5f - float(value) / float(fit.maxY) : 0.0f;
}

int ValueFromGuideX(float guideX, const RulerFit& fit)
{
    return int(std::lround(guideX * float(fit.maxY) + float(fit.maxX) / 2.0f));
}

int ValueFromGuideY(float guideY, const RulerFit& fit) { return int(std::lround((0.5f - guideY) * float(fit.maxY))); }

} // namespace app
