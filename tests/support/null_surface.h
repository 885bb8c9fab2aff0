// A drawing surface that keeps nothing: the plot's arithmetic runs in full
// while drawing costs nothing, for tests and fuzz targets that run many
// calculations. It only counts the points plotted.
#pragma once

#include <cstdint>
#include <string>

#include "plot/plot_surface.h"

class TNullSurface : public TPlotSurface {
public:
    void SetBrushColor(TColor) override {}
    void SetPenColor(TColor) override {}
    void SetPenWidth(int) override {}
    void FillFramedRect(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void MovePen(std::int32_t, std::int32_t) override {}
    void DrawLineTo(std::int32_t, std::int32_t) override {}
    void PlotPixel(std::int32_t, std::int32_t, TColor) override { ++Pixels; }
    void DrawTextAt(std::int32_t, std::int32_t, const std::string&) override {}

    std::uint64_t Pixels = 0;  // PlotPixel calls, clipped or not
};
