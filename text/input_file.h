// Inputs the programs read: a file named by the user, or "-" for standard
// input. One rule opens them, one bounds how much is read at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"

// A file that cannot be opened, read, written or moved into place.
class EFileError : public Exception {
public:
    ORISELLE_EXCEPTION_NAME(EFileError)
    using Exception::Exception;
};

// An input that cannot be read; Reason() is why, without the file's name
// ("it is a directory").
class EInputError : public EFileError {
public:
    ORISELLE_EXCEPTION_NAME(EInputError)
    EInputError(const std::string& message, std::string reason) : EFileError(message), Why(std::move(reason)) {}
    const std::string& Reason() const { return Why; }

private:
    std::string Why;
};

// The longest line any reader takes: far beyond any line of a CSV, a
// description or a curve, and small enough that a file without line breaks
// (/dev/zero through a pipe) is refused at once.
inline constexpr std::size_t MaxLineBytes = std::size_t{1} << 20;

// A UTF-8 byte-order mark, as some editors and spreadsheets put at the start
// of a text file: no part of the text, and read past by every reader.
inline constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// text without a byte-order mark at its start.
inline std::string_view WithoutByteOrderMark(std::string_view text)
{
    return text.starts_with(ByteOrderMark) ? text.substr(ByteOrderMark.size()) : text;
}

// The message for a line longer than MaxLineBytes: "line N is longer than
// 1 MB, the longest line read".
std::string LineTooLongText(std::uint64_t line);

// Reads one line of in into line, without its end (LF, CR LF or a lone CR);
// false at the end of the input. number is the line's number, for the
// message. Throws EInputError for a line longer than MaxLineBytes.
bool ReadLine(std::istream& in, std::string& line, std::uint64_t number);

// An open input. "-" is standard input; a path must name a regular file: a
// directory, FIFO or device is refused before anything is read from it.
class TInput {
public:
    // what names the input in messages ("the batch input"). Throws
    // EInputError: "cannot read WHAT 'PATH': REASON".
    TInput(const std::string& path, std::istream& standardInput, std::string what);
    TInput(const TInput&) = delete;
    TInput& operator=(const TInput&) = delete;

    std::istream& Stream() { return *In; }
    // "'PATH'" or "standard input", as messages name it.
    const std::string& Name() const { return Named; }

    // Reads all that is left, at most maxBytes. Throws EInputError: "WHAT
    // NAME is larger than N MB" (as soon as it is, so an endless input ends
    // too) or "cannot read WHAT NAME".
    std::string ReadAll(std::size_t maxBytes);

private:
    // "'PATH'" or "on standard input".
    std::string Where() const { return File ? Named : "on " + Named; }

    std::string What;
    std::string Named;
    std::optional<std::ifstream> File;
    std::istream* In;
};

// The size in words: "64 MB", "1 GB", "512 kB".
std::string ByteSizeText(std::size_t bytes);
