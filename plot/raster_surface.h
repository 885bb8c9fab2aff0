// The window's raster surface: the chart's pixel arithmetic (TPixelRaster)
// on a QImage, which the window shows. Lines and rectangles are set pixel by
// pixel, never through an antialiased painter; only text goes through
// QPainter, with antialiasing off.
#pragma once

#include <QFont>
#include <QImage>

#include "plot/pixel_raster.h"

class TRasterSurface : public TPixelRaster {
public:
    // A width × height surface, every pixel transparent until drawn on, with
    // the initial pen (black, 1 pixel) and brush (white).
    TRasterSurface(int width, int height);

    // Changes the pixel size, keeping pen, brush, font and pen position; the
    // new image is transparent.
    void Resize(int width, int height);

    const QImage& Image() const { return Pixels; }
    int Width() const { return Pixels.width(); }
    int Height() const { return Pixels.height(); }

    void DrawTextAt(std::int32_t x, std::int32_t y, const std::string& text) override;

    // The font DrawTextAt uses: "ＭＳ Ｐゴシック", 12-pixel characters, not
    // antialiased, falling back to IPAPGothic where the former is missing.
    const QFont& Font() const { return TextFont; }

protected:
    int RasterWidth() const override { return Pixels.width(); }
    int RasterHeight() const override { return Pixels.height(); }
    // Non-const scanLine: an image handed out by Image() before keeps its
    // pixels.
    TArgb* Row(int y) override { return reinterpret_cast<TArgb*>(Pixels.scanLine(y)); }

private:
    QImage Pixels;  // ARGB32; transparent where nothing was drawn
    TColor FontColor = clBlack;  // the window-text colour
    QFont TextFont;
};
