#include "plot/pixel_raster.h"

#include <algorithm>
#include <cstdlib>

namespace {

// floor(a / b) for b > 0.
__int128 FloorDiv(__int128 a, __int128 b)
{
    const __int128 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace

void TPixelRaster::SetBrushColor(TColor color)
{
    BrushColor = color;
}

void TPixelRaster::SetPenColor(TColor color)
{
    PenColor = color;
}

void TPixelRaster::SetPenWidth(int width)
{
    // A width below one still draws, one pixel wide.
    PenWidth = std::max(width, 1);
}

void TPixelRaster::FillArea(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                            TColor color)
{
    left = std::max<std::int64_t>(left, 0);
    top = std::max<std::int64_t>(top, 0);
    right = std::min<std::int64_t>(right, RasterWidth());
    bottom = std::min<std::int64_t>(bottom, RasterHeight());
    const TArgb argb = OpaqueArgb(color);
    for (std::int64_t row = top; row < bottom; ++row) {
        TArgb* line = Row(static_cast<int>(row));
        std::fill(line + left, line + std::max(left, right), argb);
    }
}

void TPixelRaster::FillFramedRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    if (x2 <= x1 || y2 <= y1)
        return;
    // The outline is a ring of pen width inside the area: paint the whole
    // area with the pen, then the inside with the brush.
    FillArea(x1, y1, x2, y2, PenColor);
    FillArea(std::int64_t{x1} + PenWidth, std::int64_t{y1} + PenWidth, std::int64_t{x2} - PenWidth,
             std::int64_t{y2} - PenWidth, BrushColor);
}

void TPixelRaster::MovePen(std::int32_t x, std::int32_t y)
{
    PenX = x;
    PenY = y;
}

void TPixelRaster::DrawLineTo(std::int32_t x, std::int32_t y)
{
    const std::int64_t dx = std::int64_t{x} - PenX;
    const std::int64_t dy = std::int64_t{y} - PenY;
    // Step one pixel at a time along the major axis; the minor coordinate is
    // the start's plus the rounded share of the way. Step n, the end point,
    // is left out.
    const bool alongX = std::llabs(dx) >= std::llabs(dy);
    const std::int64_t majorStart = alongX ? PenX : PenY;
    const std::int64_t minorStart = alongX ? PenY : PenX;
    const std::int64_t majorDelta = alongX ? dx : dy;
    const std::int64_t minorDelta = alongX ? dy : dx;
    const std::int64_t extent = alongX ? RasterWidth() : RasterHeight();
    const std::int64_t n = std::llabs(majorDelta);
    const std::int64_t direction = majorDelta < 0 ? -1 : 1;

    // Only the steps whose major coordinate lies inside the image, so a line
    // far across the 32-bit range costs no more than one across the image.
    std::int64_t first = direction > 0 ? -majorStart : majorStart - (extent - 1);
    std::int64_t last = direction > 0 ? extent - 1 - majorStart : majorStart;
    first = std::max<std::int64_t>(first, 0);
    last = std::min<std::int64_t>(last, n - 1);

    for (std::int64_t t = first; t <= last; ++t) {
        const std::int64_t major = majorStart + direction * t;
        const auto minor = static_cast<std::int64_t>(
            minorStart + FloorDiv(__int128{2} * t * minorDelta + n, __int128{2} * n));
        // The pen's width extends below (along x) or to the right (along y).
        if (alongX)
            FillArea(major, minor, major + 1, minor + PenWidth, PenColor);
        else
            FillArea(minor, major, minor + PenWidth, major + 1, PenColor);
    }
    MovePen(x, y);
}

void TPixelRaster::PlotPixel(std::int32_t x, std::int32_t y, TColor color)
{
    FillArea(x, y, std::int64_t{x} + 1, std::int64_t{y} + 1, color);
}
