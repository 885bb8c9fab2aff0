#include "plot/iv_plot.h"

#include <limits>

#include "core/checked_math.h"

namespace {

// A frame coordinate as a pixel, truncated toward zero. Every frame
// coordinate is within a few hundred pixels of a value between −|size| and
// |size| of an int-sized surface, so it always fits.
std::int32_t FramePixel(double z)
{
    return static_cast<std::int32_t>(z);
}

struct TAxisText {
    double dx;  // pixels right of the current axis
    double dy;  // pixels below the voltage axis
    const char* text;
};

// Fixed pixel offsets whatever the surface size; they sit beside their grid
// lines in the 300 × 300 chart.
constexpr TAxisText AxisTexts[] = {
    {-10, 5, "0"},
    {210, 5, "V[V]"},
    {-15, -55, "I[mA]"},
    {-20, 25, "-1"},
    {25, 5, "0.2"},
};

bool FitsInt32(std::int64_t v)
{
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

TPlotGeometry MakePlotGeometry(int width, int height)
{
    const double A = width;
    const double B = height;
    // Divide rather than multiply by 0.1: 3 × 0.1 is not the double 0.3.
    return {A, B, A / 10, B / 10, A / 5, B / 5};
}

TPlotGeometry DrawPlotFrame(TPlotSurface& surface, int width, int height)
{
    const TPlotGeometry g = MakePlotGeometry(width, height);
    const std::int32_t right = FramePixel(g.A);
    const std::int32_t bottom = FramePixel(g.B);

    // The pen colour is set only after the fill, so the field's outline uses
    // whatever pen the surface still holds: black on a fresh surface, blue
    // after an earlier frame.
    surface.SetBrushColor(clWhite);
    surface.FillFramedRect(0, 0, right, bottom);
    surface.SetPenColor(clBlue);

    // Grid positions are accumulated by repeated addition, not computed as
    // k·D: for a width of 7 the sum passes 7 after ten steps, and that decides
    // the number of lines. x ≤ A admits a last line at x = A, just right of
    // the box. With a width of 0 the position would never advance, so such a
    // surface gets no vertical grid.
    for (double x = 0; g.D > 0 && x <= g.A; x += g.D) {
        surface.MovePen(FramePixel(x), 0);
        surface.DrawLineTo(FramePixel(x), bottom);
    }
    // The horizontal grid starts at row 1, one below each current level.
    for (double y = 1; y <= g.B; y += g.F) {
        surface.MovePen(0, FramePixel(y));
        surface.DrawLineTo(right, FramePixel(y));
    }

    surface.SetPenWidth(2);
    surface.MovePen(0, FramePixel(g.H));  // voltage axis, I = 0
    surface.DrawLineTo(right, FramePixel(g.H));
    surface.MovePen(FramePixel(g.G), 0);  // current axis, V = 0
    surface.DrawLineTo(FramePixel(g.G), bottom);
    surface.SetPenWidth(1);

    for (const TAxisText& t : AxisTexts)
        surface.DrawTextAt(FramePixel(g.G + t.dx), FramePixel(g.H + t.dy), t.text);
    return g;
}

TPixel PointToPixel(const TPlotGeometry& geometry, const TSweepPoint& point)
{
    // The operations in this order, each rounded to double: the pixel
    // positions of the chart depend on it.
    const double x = checked::Add(checked::Mul(checked::Mul(geometry.D, point.V), 5), geometry.G);
    const double y = checked::Sub(geometry.H, checked::Mul(checked::Mul(geometry.F, point.I), 1000));
    return {checked::TruncToInt64(x), checked::TruncToInt64(y)};
}

void PlotPoint(TPlotSurface& surface, const TPlotGeometry& geometry, const TSweepPoint& point)
{
    const TPixel p = PointToPixel(geometry, point);
    // Beyond the 32-bit range the point is far outside any box: clipped.
    if (FitsInt32(p.X) && FitsInt32(p.Y))
        surface.PlotPixel(static_cast<std::int32_t>(p.X), static_cast<std::int32_t>(p.Y), clRed);
}

TPointSink MakePlotSink(TPlotSurface& surface, const TPlotGeometry& geometry)
{
    return [&surface, geometry](const TSweepPoint& point) { PlotPoint(surface, geometry, point); };
}
