// The command-line tool's surface against the window's: the same drawing
// gives the same pixels, text included, and its PNG reads back as them.
#include "plot/pixel_surface.h"

#include <gtest/gtest.h>

#include <QImage>

#include <climits>
#include <functional>
#include <string>

#include "core/errors.h"
#include "core/sweep.h"
#include "plot/iv_plot.h"
#include "plot/png_image.h"
#include "plot/raster_surface.h"

namespace {

// The first differing pixel of the two surfaces, or "" when they agree.
std::string Difference(const TPixelSurface& plain, const TRasterSurface& window)
{
    const QImage& image = window.Image();
    if (plain.Width() != image.width() || plain.Height() != image.height())
        return "the sizes differ";
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const TArgb p = plain.Pixels()[static_cast<std::size_t>(y * plain.Width() + x)];
            if (p != image.pixel(x, y))
                return "pixel " + std::to_string(x) + ", " + std::to_string(y);
        }
    return "";
}

std::string PrintableAscii()
{
    std::string text;
    for (char c = ' '; c <= '~'; ++c)
        text += c;
    return text;
}

TEST(PixelSurface, DrawsTheWindowsPixels)
{
    const std::string ascii = PrintableAscii();
    const struct {
        const char* what;
        int width;
        int height;
        std::function<void(TPlotSurface&)> draw;
    } cases[] = {
        {"every printable character", 700, 20, [&](TPlotSurface& s) { s.DrawTextAt(2, 3, ascii); }},
        {"text on a coloured brush, over a line", 60, 20,
         [](TPlotSurface& s) {
             s.SetPenWidth(2);
             s.MovePen(0, 8);
             s.DrawLineTo(60, 8);
             s.SetBrushColor(clRed);
             s.DrawTextAt(3, 2, "V[V] I[mA]");
         }},
        {"text clipped at every edge", 24, 8,
         [&](TPlotSurface& s) {
             s.DrawTextAt(-7, -5, ascii);
             s.DrawTextAt(18, 4, "Wg|");
             s.DrawTextAt(INT_MIN, INT_MAX, "far away");
             s.DrawTextAt(INT_MAX - 3, 0, "far away");
         }},
        {"the chart, first and later frame with the default sweep", 300, 300,
         [](TPlotSurface& s) {
             DrawPlotFrame(s, 300, 300);
             const TPlotGeometry g = DrawPlotFrame(s, 300, 300);
             RunSweep(DefaultCellParameters, MakePlotSink(s, g));
         }},
        {"a frame of another size", 97, 41, [](TPlotSurface& s) { DrawPlotFrame(s, 97, 41); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TPixelSurface plain(c.width, c.height);
        TRasterSurface window(c.width, c.height);
        c.draw(plain);
        c.draw(window);
        EXPECT_EQ(Difference(plain, window), "");
    }
}

TEST(PixelSurface, TextOutsideAsciiIsDrawnAsQuestionMarks)
{
    const struct {
        const char* what;
        std::string text;
        std::string shown;
    } cases[] = {
        {"two- and three-byte characters", "\xC3\xA9\xE2\x80\x94", "??"},
        {"a four-byte character", "\xF0\x9F\x98\x80", "?"},
        {"control characters", "\t\x7F", "??"},
        {"a cut sequence, then a stray continuation byte", "\xE2\x80" "A\x80", "?A?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TPixelSurface drawn(40, 20);
        drawn.DrawTextAt(1, 1, c.text);
        TPixelSurface expected(40, 20);
        expected.DrawTextAt(1, 1, c.shown);
        EXPECT_EQ(drawn.Pixels(), expected.Pixels());
    }
}

TEST(PngImage, ReadsBackAsThePixels)
{
    // Transparent pixels (never drawn on) stay transparent.
    TPixelSurface surface(13, 7);
    surface.DrawTextAt(1, -3, "0.2");
    surface.PlotPixel(12, 6, clBlue);
    const std::string png = PngImage(surface.Width(), surface.Height(), surface.Pixels());
    QImage read;
    ASSERT_TRUE(read.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG"));
    read = read.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(read.size(), QSize(13, 7));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            EXPECT_EQ(read.pixel(x, y), surface.Pixels()[static_cast<std::size_t>(y * 13 + x)]) << x << ", " << y;
}

TEST(PngImage, RefusesAnEmptyImage)
{
    const TPixelSurface empty(0, 5);
    EXPECT_THROW(PngImage(empty.Width(), empty.Height(), empty.Pixels()), Exception);
}

}  // namespace
