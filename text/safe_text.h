// Texts that came from outside (typed, read from a file, given on a command
// line) on their way to a terminal or a JSON document: nothing in them may
// act on the terminal, and JSON stays valid UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Returns the text with every control character (U+0000–U+001F, U+007F and
// the C1 controls U+0080–U+009F) and every byte that is not part of valid
// UTF-8 written as \xNN, one escape per byte; everything else unchanged.
// Throws nothing but std::bad_alloc.
std::string EscapeControls(std::string_view text);

// How many bytes of a field a message echoes before it shortens it.
inline constexpr std::size_t FieldShownBytes = 40;

// Returns the text when it has at most keep bytes, else its start of at
// most keep bytes, ending at a whole UTF-8 character. Throws nothing.
std::string_view TextStart(std::string_view text, std::size_t keep = FieldShownBytes);

// A field echoed in a message: the whole text when it has at most keep
// bytes, else its start, "…" and its length ("abc… (5000 bytes)"); control
// characters escaped as EscapeControls does. Throws nothing but
// std::bad_alloc.
std::string ShortenedField(std::string_view text, std::size_t keep = FieldShownBytes);

// Returns the text as a JSON string literal in double quotes: quotes,
// backslashes and control characters escaped, bytes that are not valid UTF-8
// replaced by U+FFFD. Throws nothing but std::bad_alloc.
std::string JsonString(std::string_view text);

// True for a character that can serve as the decimal separator of the
// number texts: one ASCII character that cannot otherwise stand in a number
// (not a digit, sign, "e"/"E", blank or control character).
bool IsUsableDecimalSeparator(char c);
