#include "plot/raster_surface.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace {

// TColor keeps red in the low byte, QRgb in the third; drawn pixels are opaque.
QRgb ToRgb(TColor color)
{
    const unsigned r = color & 0xFF;
    const unsigned g = (color >> 8) & 0xFF;
    const unsigned b = (color >> 16) & 0xFF;
    return qRgb(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b));
}

QImage TransparentImage(int width, int height)
{
    QImage image(std::max(width, 0), std::max(height, 0), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

QFont MakeTextFont()
{
    QFont font;
    // The chart's font is missing on Debian; IPAPGothic, a proportional
    // Japanese gothic of the same kind, takes its place. Listing both makes
    // Qt take the first one it has rather than the desktop's default.
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")});
    font.setPixelSize(12);
    // Plain on/off pixels, whatever the desktop's font settings.
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// floor(a / b) for b > 0.
__int128 FloorDiv(__int128 a, __int128 b)
{
    const __int128 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace

TRasterSurface::TRasterSurface(int width, int height)
    : Pixels(TransparentImage(width, height)), TextFont(MakeTextFont())
{
}

void TRasterSurface::Resize(int width, int height)
{
    Pixels = TransparentImage(width, height);
}

void TRasterSurface::SetBrushColor(TColor color)
{
    BrushColor = color;
}

void TRasterSurface::SetPenColor(TColor color)
{
    PenColor = color;
}

void TRasterSurface::SetPenWidth(int width)
{
    // A width below one still draws, one pixel wide.
    PenWidth = std::max(width, 1);
}

void TRasterSurface::FillArea(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                              TColor color)
{
    left = std::max<std::int64_t>(left, 0);
    top = std::max<std::int64_t>(top, 0);
    right = std::min<std::int64_t>(right, Pixels.width());
    bottom = std::min<std::int64_t>(bottom, Pixels.height());
    const QRgb rgb = ToRgb(color);
    for (std::int64_t row = top; row < bottom; ++row) {
        auto* line = reinterpret_cast<QRgb*>(Pixels.scanLine(static_cast<int>(row)));
        std::fill(line + left, line + std::max(left, right), rgb);
    }
}

void TRasterSurface::FillFramedRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    if (x2 <= x1 || y2 <= y1)
        return;
    // The outline is a ring of pen width inside the area: paint the whole
    // area with the pen, then the inside with the brush.
    FillArea(x1, y1, x2, y2, PenColor);
    FillArea(std::int64_t{x1} + PenWidth, std::int64_t{y1} + PenWidth, std::int64_t{x2} - PenWidth,
             std::int64_t{y2} - PenWidth, BrushColor);
}

void TRasterSurface::MovePen(std::int32_t x, std::int32_t y)
{
    PenX = x;
    PenY = y;
}

void TRasterSurface::DrawLineTo(std::int32_t x, std::int32_t y)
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
    const std::int64_t extent = alongX ? Pixels.width() : Pixels.height();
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

void TRasterSurface::PlotPixel(std::int32_t x, std::int32_t y, TColor color)
{
    FillArea(x, y, std::int64_t{x} + 1, std::int64_t{y} + 1, color);
}

void TRasterSurface::DrawTextAt(std::int32_t x, std::int32_t y, const std::string& text)
{
    const QString line = QString::fromUtf8(text);
    const QFontMetrics metrics(TextFont, &Pixels);
    // The character cells: the advance of the text across, ascent plus
    // descent down, filled first with the brush (opaque background).
    const std::int64_t right = std::int64_t{x} + metrics.horizontalAdvance(line);
    const std::int64_t bottom = std::int64_t{y} + metrics.height();
    FillArea(x, y, right, bottom, BrushColor);
    if (right <= 0 || bottom <= 0 || x >= Pixels.width() || y >= Pixels.height())
        return;  // wholly clipped; also keeps the painter's int coordinates in range

    QPainter painter(&Pixels);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(TextFont);
    painter.setPen(QColor::fromRgb(ToRgb(FontColor)));
    painter.drawText(QPoint(x, y + metrics.ascent()), line);
}
