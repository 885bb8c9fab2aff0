// The I-V chart of one calculation: the frame (white field, blue ten-by-ten
// grid, two axes, five axis texts) and one red pixel per sweep point.
// Across, one grid cell is 0.2 V; downward, one grid cell is 1 mA, with
// positive currents drawn upward. Written against TPlotSurface only.
#pragma once

#include <cstdint>

#include "core/sweep.h"
#include "plot/plot_surface.h"

// The chart of the window and of the command-line tool: 300 × 300 pixels.
inline constexpr int ChartSize = 300;

// The chart's scale, derived once per calculation from the surface size in
// pixels. Each field is the double nearest to its exact quotient.
struct TPlotGeometry {
    double A;  // surface width; the box spans columns 0 … A − 1
    double B;  // surface height; the box spans rows 0 … B − 1
    double D;  // A / 10, grid pitch across: pixels per 0.2 V
    double F;  // B / 10, grid pitch downward: pixels per 1 mA
    double G;  // A / 5, column of the current axis (V = 0)
    double H;  // B / 5, row of the voltage axis (I = 0)
};

// Where a sweep point lands, in pixels. Kept at 64 bits because an extreme
// current maps far beyond the 32-bit range of the surface's coordinates.
struct TPixel {
    std::int64_t X;
    std::int64_t Y;
};

// Returns the geometry of a width × height surface (pixels); throws nothing.
TPlotGeometry MakePlotGeometry(int width, int height);

// Wipes the surface and draws the frame; returns MakePlotGeometry(width,
// height). Leaves the pen blue and 1 pixel wide; throws nothing of its own.
TPlotGeometry DrawPlotFrame(TPlotSurface& surface, int width, int height);

// Returns the pixel of a point (V in volts, I in amperes), each coordinate
// truncated toward zero; throws EOverflow when a scaled coordinate leaves the
// double range and EInvalidOp when it is infinite or of magnitude 2^63 or more.
TPixel PointToPixel(const TPlotGeometry& geometry, const TSweepPoint& point);

// Sets the point's pixel to clRed; a pixel outside the 32-bit coordinate
// range lies far outside the box and is not drawn. Throws as PointToPixel.
void PlotPoint(TPlotSurface& surface, const TPlotGeometry& geometry, const TSweepPoint& point);

// Returns a sink that hands each sweep point to PlotPoint on this surface
// with this geometry; the surface must outlive the sink.
TPointSink MakePlotSink(TPlotSurface& surface, const TPlotGeometry& geometry);
