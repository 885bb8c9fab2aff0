// A TPlotSurface that draws into a QImage with exact integer pixel
// arithmetic. The window shows its image; the command-line tool saves it.
// Lines and rectangles are set pixel by pixel, never through an antialiased
// painter; only text goes through QPainter, with antialiasing off.
//
// A pen wider than one pixel thickens a line below a mostly horizontal line
// and to the right of a mostly vertical one: a 2-pixel line along row 60
// covers rows 60 and 61, one along column 60 covers columns 60 and 61.
#pragma once

#include <QFont>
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

    // The font DrawTextAt uses: "ＭＳ Ｐゴシック", 12-pixel characters, not
    // antialiased, falling back to IPAPGothic where the former is missing.
    const QFont& Font() const { return TextFont; }

private:
    // Sets columns left … right − 1 and rows top … bottom − 1, clipped.
    void FillArea(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom, TColor color);

    QImage Pixels;  // ARGB32; transparent where nothing was drawn
    TColor PenColor = clBlack;
    int PenWidth = 1;  // pixels
    TColor BrushColor = clWhite;
    TColor FontColor = clBlack;  // the window-text colour
    QFont TextFont;
    std::int32_t PenX = 0;
    std::int32_t PenY = 0;
};
