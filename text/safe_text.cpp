/*
 * Walks byte strings one UTF-8 character at a time to make them fit for a message or a JSON
 * document. EscapeControls, TextStart and JsonString share one loop shape: Utf8Length measures the
 * sequence at the index, and the index moves on by that length, or by one byte where it is 0, so
 * the loops always advance. ShortenedField cuts with TextStart and then escapes the piece. No
 * state is kept between calls.
 */
#include "text/safe_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// Length of the valid UTF-8 sequence that starts at text[i], 0 when the
// byte there does not start one (overlong forms, surrogates and values
// beyond U+10FFFF are invalid too).
std::size_t Utf8Length(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80)
        return 1;
    std::size_t length;
    std::uint32_t code;
    // C0 and C1 could start nothing but overlong forms; leaving them out here is why the overlong
    // test below skips length 2.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        code = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        code = b0 & 0x0Fu;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        code = b0 & 0x07u;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to length - 1 bytes past i; a sequence cut off by
    // the end of the text counts as invalid.
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF)
        return 0;
    return length;
}

// The length test comes first, so text[i + 1] is read only where Utf8Length has confirmed a second
// byte.
bool IsC1Control(std::string_view text, std::size_t i, std::size_t length)
{
    // U+0080–U+009F are C2 80 … C2 9F in UTF-8.
    return length == 2 && static_cast<unsigned char>(text[i]) == 0xC2 &&
           static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

bool IsC0OrDelete(unsigned char c) { return c < 0x20 || c == 0x7F; }

void AppendHexEscape(std::string& out, const char* format, unsigned value)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

} // namespace

std::string EscapeControls(std::string_view text)
{
    // The common case, printable ASCII, stays as it is.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8Length(text, i);
        const bool control =
            length == 0 || (length == 1 && IsC0OrDelete(static_cast<unsigned char>(text[i]))) ||
            IsC1Control(text, i, length);
        if (!control) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        // One escape per byte, so the escaped text tells the bytes exactly.
        const std::size_t bytes = length == 0 ? 1 : length;
        for (std::size_t k = 0; k < bytes; ++k)
            AppendHexEscape(out, "\\x%02x", static_cast<unsigned char>(text[i + k]));
        i += bytes;
    }
    return out;
}

std::string_view TextStart(std::string_view text, std::size_t keep)
{
    if (text.size() <= keep)
        return text;
    std::size_t end = 0;
    while (end < text.size()) {
        // A byte that is not valid UTF-8 counts as one character.
        const std::size_t length = std::max<std::size_t>(Utf8Length(text, end), 1);
        // Stops before a character that would cross the limit: with keep 4, "abc€" (6 bytes)
        // yields "abc".
        if (end + length > keep)
            break;
        end += length;
    }
    return text.substr(0, end);
}

std::string ShortenedField(std::string_view text, std::size_t keep)
{
    if (text.size() <= keep)
        return EscapeControls(text);
    // Cutting before escaping keeps an escape from being split. keep therefore counts raw bytes,
    // and the result can be longer: 40 control bytes become 160 characters. The length shown is
    // that of the uncut text.
    return EscapeControls(TextStart(text, keep)) + "… (" + std::to_string(text.size()) + " bytes)";
}

std::string JsonString(std::string_view text)
{
    std::string json = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8Length(text, i);
        if (length == 0) {
            json += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
            ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
        } else if (length == 1 && IsC0OrDelete(c)) {
            AppendHexEscape(json, "\\u%04x", c);
        } else if (IsC1Control(text, i, length)) {
            AppendHexEscape(json, "\\u%04x", static_cast<unsigned char>(text[i + 1]));
        } else {
            json.append(text.substr(i, length));
        }
        i += length;
    }
    return json + "\"";
}

bool IsUsableDecimalSeparator(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F)  // controls, blank, and bytes beyond ASCII
        return false;
    return !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != 'e' && c != 'E';
}
