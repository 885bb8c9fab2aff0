// The command-line tool's raster surface: the chart's pixel arithmetic
// (TPixelRaster) on pixels in memory and text from the built-in face
// (ChartGlyphFace), so drawing the chart needs neither Qt nor a font. Its
// pixels are those of the window's surface for the same drawing.
#pragma once

#include <string>
#include <vector>

#include "plot/pixel_raster.h"

class TPixelSurface : public TPixelRaster {
public:
    // A width × height surface (negative sizes count as 0), every pixel
    // transparent (0) until drawn on, with the initial pen (black, 1 pixel)
    // and brush (white).
    TPixelSurface(int width, int height);

    int Width() const { return PixelWidth; }
    int Height() const { return PixelHeight; }
    // The pixels row by row from the top, Width() per row, 0xAARRGGBB.
    const std::vector<TArgb>& Pixels() const { return Grid; }

    // Printable ASCII is drawn in the chart's face; any other character
    // (a UTF-8 sequence, a control character, a byte that is not UTF-8) is
    // drawn as "?": the face holds only what the chart's texts need.
    void DrawTextAt(std::int32_t x, std::int32_t y, const std::string& text) override;

protected:
    int RasterWidth() const override { return PixelWidth; }
    int RasterHeight() const override { return PixelHeight; }
    TArgb* Row(int y) override { return Grid.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(PixelWidth); }

private:
    int PixelWidth;
    int PixelHeight;
    std::vector<TArgb> Grid;
    TColor FontColor = clBlack;  // as the window's text
};
