// The chart's text face as pixels: printable ASCII in the window's chart
// font (IPAPGothic, 12 pixels, hinted, not antialiased), captured from the
// window's own text drawing by render_glyphs, so the command-line tool draws
// the same pixels without a font engine.
#pragma once

#include <cstdint>

struct TGlyph {
    std::int8_t Advance;    // pixels from this character's pen position to the next one's
    std::int8_t Left;       // column of the bitmap's bit 0, relative to the pen position
    std::int8_t Top;        // row of the bitmap's first row, relative to the text cell's top
    std::uint8_t RowCount;  // rows of the bitmap
    std::uint16_t FirstRow; // index of its first row in TGlyphFace::Rows
};

struct TGlyphFace {
    int Ascent;  // pixels from the cell's top to the baseline
    int Height;  // pixels of the cell: ascent plus descent
    std::int32_t FirstCode;  // the character of Glyphs[0]
    std::int32_t LastCode;   // the character of the last glyph
    const TGlyph* Glyphs;
    const std::uint32_t* Rows;  // one per bitmap row; bit i set: column Left + i is ink
};

// Printable ASCII, " " … "~".
extern const TGlyphFace ChartGlyphFace;
