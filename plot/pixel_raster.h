// The chart's pixel arithmetic, shared by every raster surface: pen, brush,
// rectangles, lines and single pixels set with exact integer arithmetic on
// rows of 32-bit pixels (0xAARRGGBB, as Qt's ARGB32 images hold them).
// Where the pixels live and how text is drawn is left to the surface that
// derives from it: the window's draws text with Qt, the command-line tool's
// from a built-in face. Plain C++, no Qt.
//
// A pen wider than one pixel thickens a line below a mostly horizontal line
// and to the right of a mostly vertical one: a 2-pixel line along row 60
// covers rows 60 and 61, one along column 60 covers columns 60 and 61.
#pragma once

#include <cstdint>

#include "plot/plot_surface.h"

// A pixel as stored in the rows: alpha in the high byte, then red, green, blue.
using TArgb = std::uint32_t;

// Returns the opaque stored pixel of a colour; throws nothing.
constexpr TArgb OpaqueArgb(TColor color)
{
    // TColor keeps red in the low byte, the stored pixel in the third.
    return 0xFF000000u | (color & 0xFFu) << 16 | (color & 0xFF00u) | (color >> 16 & 0xFFu);
}

class TPixelRaster : public TPlotSurface {
public:
    void SetBrushColor(TColor color) override;
    void SetPenColor(TColor color) override;
    void SetPenWidth(int width) override;
    void FillFramedRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;
    void MovePen(std::int32_t x, std::int32_t y) override;
    void DrawLineTo(std::int32_t x, std::int32_t y) override;
    void PlotPixel(std::int32_t x, std::int32_t y, TColor color) override;

protected:
    // The pixel grid's size and its rows, row 0 at the top; Row(y) for
    // 0 ≤ y < RasterHeight() points at RasterWidth() pixels.
    virtual int RasterWidth() const = 0;
    virtual int RasterHeight() const = 0;
    virtual TArgb* Row(int y) = 0;

    // Sets columns left … right − 1 and rows top … bottom − 1, clipped.
    void FillArea(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom, TColor color);

    TColor Brush() const { return BrushColor; }

private:
    TColor PenColor = clBlack;
    int PenWidth = 1;  // pixels
    TColor BrushColor = clWhite;
    std::int32_t PenX = 0;
    std::int32_t PenY = 0;
};
