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

// Returns a text that came from outside as a message quotes it: controls
// escaped (EscapeControls, so a NUL byte shows as \x00 rather than ending the
// message), and one longer than maxBytes cut to its start (whole characters),
// "…" and its length ("0.12345…" (5000 bytes)). Throws nothing but
// std::bad_alloc.
std::string MessageField(std::string_view text, std::size_t maxBytes = 40);

// Returns the text as a JSON string literal in double quotes: quotes,
// backslashes and control characters escaped, bytes that are not valid UTF-8
// replaced by U+FFFD. Throws nothing but std::bad_alloc.
std::string JsonString(std::string_view text);

// True for a character that can serve as the decimal separator of the
// number texts: one ASCII character that cannot otherwise stand in a number
// (not a digit, sign, "e"/"E", blank or control character).
bool IsUsableDecimalSeparator(char c);
