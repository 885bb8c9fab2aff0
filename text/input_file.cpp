#include "text/input_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

std::string LineTooLongText(std::uint64_t line)
{
    return "line " + std::to_string(line) + " is longer than " + ByteSizeText(MaxLineBytes) +
           ", the longest line read";
}

bool ReadLine(std::istream& in, std::string& line, std::uint64_t number)
{
    line.clear();
    if (!in.good())
        return false;
    constexpr int eof = std::char_traits<char>::eof();
    std::streambuf& buffer = *in.rdbuf();
    int c = buffer.sbumpc();
    if (c == eof) {
        in.setstate(std::ios::eofbit);
        return false;
    }
    for (; c != eof && c != '\n'; c = buffer.sbumpc()) {
        if (c == '\r') {
            if (buffer.sgetc() == '\n')
                buffer.sbumpc();
            return true;
        }
        if (line.size() == MaxLineBytes)
            throw EInputError(LineTooLongText(number), "a line is too long");
        line += static_cast<char>(c);
    }
    if (c == eof)
        in.setstate(std::ios::eofbit);
    return true;
}

std::string ByteSizeText(std::size_t bytes)
{
    if (bytes >= (std::size_t{1} << 30) && bytes % (std::size_t{1} << 30) == 0)
        return std::to_string(bytes >> 30) + " GB";
    if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MB";
    if (bytes >= (std::size_t{1} << 10) && bytes % (std::size_t{1} << 10) == 0)
        return std::to_string(bytes >> 10) + " kB";
    return std::to_string(bytes) + " bytes";
}

TInput::TInput(const std::string& path, std::istream& standardInput, std::string what)
    : What(std::move(what)), Named(path == "-" ? "standard input" : "'" + path + "'"), In(&standardInput)
{
    if (path == "-")
        return;
    const auto refuse = [this](const std::string& reason) {
        throw EInputError("cannot read " + What + " " + Named + ": " + reason, reason);
    };
    // Looked at before opening: opening a FIFO would wait for a writer.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        refuse(std::strerror(errno));
    if (S_ISDIR(info.st_mode))
        refuse("it is a directory");
    if (!S_ISREG(info.st_mode))
        refuse(S_ISFIFO(info.st_mode) ? "it is a FIFO, not a regular file"
                                      : "it is a device, not a regular file");
    File.emplace(path, std::ios::binary);
    if (!*File)
        refuse(std::strerror(errno));
    In = &*File;
}

std::string TInput::ReadAll(std::size_t maxBytes)
{
    std::string content;
    char buffer[1 << 16];
    while (In->read(buffer, sizeof buffer) || In->gcount() > 0) {
        content.append(buffer, static_cast<std::size_t>(In->gcount()));
        if (content.size() > maxBytes)
            throw EInputError(What + " " + Where() + " is larger than " + ByteSizeText(maxBytes),
                              "larger than " + ByteSizeText(maxBytes));
    }
    if (In->bad())
        throw EInputError("cannot read " + What + " " + Where(), "a read failed");
    return content;
}
