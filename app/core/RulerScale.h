#pragma once
// The arithmetic of the rulers beside the page view, without the widgets:
// where a value of the scale lies, which ticks and numbers are drawn, and
// how zoom and pan of the view set the rulers' scale, scroll and maximum.
//
// Ruler values are album units (millimetres of the album page); the number
// written at a long tick is the value in centimetres.
#include <vector>

namespace app {

struct RulerScale {
    int origin = 10;    // pixel of value 0 before scrolling
    int maximum = 500;  // largest value
    int labelBase = 0;  // added to every number
    float scale = 4.0f; // pixels per unit
    int step = 1;       // units between ticks
    int scroll = 0;     // subtracted from every position

    // Sets the scale and the step that goes with it: 5 below 5 pixels per
    // unit, else 1.
    void SetPixelsPerUnit(float pixels);
    // Pixel of a value: truncate(v x scale + origin) - scroll.
    int PixelOf(int value) const;
    // Value under a pixel, rounded half up; -1 outside 0..maximum.
    int ValueAt(int pixel) const;
};

struct RulerTick {
    enum Kind { Short, Medium, Long };
    int pixel;
    Kind kind;
    int number; // the label of a long tick
};

// The ticks lying in 0..length (pixels along the ruler), in order: every
// step units, a long one with its number every ten ticks, a medium one
// halfway between.
std::vector<RulerTick> RulerTicks(const RulerScale& ruler, int length);

// What the view's zoom and pan make of the rulers.
struct RulerFit {
    float scale = 10.0f;  // pixels per album unit at the current zoom (x)
    int maxX = 0;         // horizontal ruler's maximum: the page width in album units
    int maxY = 0;         // vertical ruler's maximum: the page height
    int scrollX = 0;      // scroll of the horizontal ruler
    int scrollY = 0;      // scroll of the vertical ruler
    float unitPixels = 0; // pixels per album unit at zoom 1 (k)
};

// pageWidthMm x pageHeightMm: the album page; pageAspect: the shown page's
// width over its height (spreads are wider); viewWidth x viewHeight: the pane
// beside the rulers; zoom and pan: the view transform (view = page x zoom +
// pan, in units of the page view's height).
RulerFit FitRulers(int pageWidthMm, int pageHeightMm, float pageAspect, int viewWidth, int viewHeight, float zoomX,
                   float zoomY, float panX, float panY);

// The ruler guides in page units from the markers' values: x from the
// horizontal ruler, y from the vertical one (value 0 is the page's top).
float GuideXFromValue(int value, const RulerFit& fit);
float GuideYFromValue(int value, const RulerFit& fit);
// And back: the marker value of a guide.
int ValueFromGuideX(float guideX, const RulerFit& fit);
int ValueFromGuideY(float guideY, const RulerFit& fit);

} // namespace app
