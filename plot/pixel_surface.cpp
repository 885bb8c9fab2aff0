#include "plot/pixel_surface.h"

#include <algorithm>

#include "plot/glyph_face.h"

namespace {

// The characters of a UTF-8 text as glyph codes: printable ASCII as it
// stands, every other character, and every byte of a broken sequence, as
// "?".
std::vector<std::int32_t> GlyphCodes(const std::string& text)
{
    std::vector<std::int32_t> codes;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            codes.push_back(lead >= ChartGlyphFace.FirstCode && lead <= ChartGlyphFace.LastCode ? lead : '?');
            ++i;
            continue;
        }
        // A whole multi-byte sequence is one character.
        const std::size_t length = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
        std::size_t end = i + 1;
        while (end < i + length && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
        codes.push_back('?');
        i = end;
    }
    return codes;
}

}  // namespace

TPixelSurface::TPixelSurface(int width, int height)
    : PixelWidth(std::max(width, 0)),
      PixelHeight(std::max(height, 0)),
      Grid(static_cast<std::size_t>(PixelWidth) * static_cast<std::size_t>(PixelHeight), 0)
{
}

void TPixelSurface::DrawTextAt(std::int32_t x, std::int32_t y, const std::string& text)
{
    const TGlyphFace& face = ChartGlyphFace;
    const std::vector<std::int32_t> codes = GlyphCodes(text);
    std::int64_t advance = 0;
    for (std::int32_t code : codes)
        advance += face.Glyphs[code - face.FirstCode].Advance;
    // The character cells first, filled with the brush (opaque background).
    FillArea(x, y, std::int64_t{x} + advance, std::int64_t{y} + face.Height, Brush());

    std::int64_t penX = x;
    for (std::int32_t code : codes) {
        const TGlyph& glyph = face.Glyphs[code - face.FirstCode];
        for (int r = 0; r < glyph.RowCount; ++r) {
            const std::uint32_t bits = face.Rows[glyph.FirstRow + r];
            const std::int64_t row = std::int64_t{y} + glyph.Top + r;
            for (int b = 0; b < 32; ++b)
                if (bits >> b & 1u) {
                    const std::int64_t column = penX + glyph.Left + b;
                    FillArea(column, row, column + 1, row + 1, FontColor);
                }
        }
        penX += glyph.Advance;
    }
}
