// The text rule of the failure display, in plain C++ so that the
// command-line tool shows a failure exactly as the window does without
// linking any widgets.
#pragma once

#include <string>
#include <string_view>

// Returns the message with one "." appended when it is not empty and its
// last byte sorts above "." (a letter, a digit or the tail of a Japanese
// character); otherwise the message as it stands. Throws nothing but
// std::bad_alloc.
inline std::string FailureText(std::string_view message)
{
    // Byte order, not character order: every byte of a multi-byte UTF-8
    // character is above 0x7F, so a Japanese ending gets the full stop too.
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}
