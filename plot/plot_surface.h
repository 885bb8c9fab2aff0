// The drawing surface the chart is drawn on. The plot is written against
// this interface only; the window and the command-line tool hand it a raster
// surface, the tests a recording one.
#pragma once

#include <cstdint>
#include <string>

// A colour as 0x00BBGGRR (red in the low byte).
using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clRed = 0x0000FF;

// A pixel grid with origin (0, 0) at the top-left pixel, x to the right and
// y downward; whatever falls outside it is clipped without notice. Pen,
// brush and font persist from one operation, and one calculation, to the
// next. Initially the pen is black and 1 pixel wide and the brush white.
class TPlotSurface {
public:
    virtual ~TPlotSurface() = default;

    virtual void SetBrushColor(TColor color) = 0;
    virtual void SetPenColor(TColor color) = 0;
    virtual void SetPenWidth(int width) = 0;
    // Fills columns x1 … x2 − 1 and rows y1 … y2 − 1 with the brush colour
    // and outlines that area with the current pen.
    virtual void FillFramedRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) = 0;
    virtual void MovePen(std::int32_t x, std::int32_t y) = 0;
    // A straight line from the pen position to (x, y), end point left out;
    // the pen position becomes (x, y).
    virtual void DrawLineTo(std::int32_t x, std::int32_t y) = 0;
    // Sets one pixel; pen and brush stay as they are.
    virtual void PlotPixel(std::int32_t x, std::int32_t y, TColor color) = 0;
    // One line of UTF-8 text, its first character cell's top-left corner at
    // (x, y), the cells first filled with the brush colour.
    virtual void DrawTextAt(std::int32_t x, std::int32_t y, const std::string& text) = 0;
};
