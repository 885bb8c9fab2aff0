// A TPlotSurface that draws into a QImage with exact integer pixel
// arithmetic. The window shows its image; the command-line tool saves it.
#pragma once

#include <QImage>

#include "plot/plot_surface.h"

class TRasterSurface : public TPlotSurface {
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

    void SetBrushColor(TColor color) override;
    void SetPenColor(TColor color) override;
    void SetPenWidth(int width) override;
    void FillFramedRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;
    void MovePen(std::int32_t x, std::int32_t y) override;
    void DrawLineTo(std::int32_t x, std::int32_t y) override;
    void PlotPixel(std::int32_t x, std::int32_t y, TColor color) override;
    void DrawTextAt(std::int32_t x, std::int32_t y, const std::string& text) override;

private:
    QImage Pixels;  // ARGB32
    // (the implementation adds its pen, brush, font and pen-position state)
};
