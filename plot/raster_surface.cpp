#include "plot/raster_surface.h"

#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace {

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

}  // namespace

TRasterSurface::TRasterSurface(int width, int height)
    : Pixels(TransparentImage(width, height)), TextFont(MakeTextFont())
{
}

void TRasterSurface::Resize(int width, int height)
{
    Pixels = TransparentImage(width, height);
}

void TRasterSurface::DrawTextAt(std::int32_t x, std::int32_t y, const std::string& text)
{
    const QString line = QString::fromUtf8(text);
    const QFontMetrics metrics(TextFont, &Pixels);
    // The character cells: the advance of the text across, ascent plus
    // descent down, filled first with the brush (opaque background).
    const std::int64_t right = std::int64_t{x} + metrics.horizontalAdvance(line);
    const std::int64_t bottom = std::int64_t{y} + metrics.height();
    FillArea(x, y, right, bottom, Brush());
    if (right <= 0 || bottom <= 0 || x >= Pixels.width() || y >= Pixels.height())
        return;  // wholly clipped; also keeps the painter's int coordinates in range

    QPainter painter(&Pixels);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(TextFont);
    const TArgb color = OpaqueArgb(FontColor);
    painter.setPen(QColor::fromRgb(color));
    painter.drawText(QPoint(x, y + metrics.ascent()), line);
}
