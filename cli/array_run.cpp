#include "cli/array_run.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/output_file.h"
#include "core/array.h"
#include "text/array_texts.h"

namespace {

// An array of ten million cells described cell by cell stays well below
// this; anything larger is not a description and is refused unread.
constexpr std::size_t MaxDescriptionBytes = 1u << 30;

std::string ReadAll(std::istream& in, const std::string& name)
{
    std::string content;
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        content.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (content.size() > MaxDescriptionBytes)
            throw EFileError("the array description " + name + " is larger than 1 GB");
    }
    if (in.bad())
        throw EFileError("cannot read the array description " + name);
    return content;
}

}  // namespace

void RunArray(const TCliOptions& options, std::istream& in, std::ostream& out)
{
    const std::string& path = *options.ArrayPath;
    std::string text, origin;
    if (path == "-") {
        origin = "standard input";
        text = ReadAll(in, "on standard input");
    } else {
        origin = "'" + path + "'";
        if (std::filesystem::is_directory(path))
            throw EFileError("cannot read the array description " + origin + ": it is a directory");
        std::ifstream file(path, std::ios::binary);
        if (!file)
            throw EFileError("cannot read the array description " + origin + ": " + std::strerror(errno));
        text = ReadAll(file, origin);
    }
    const TArrayDescription description = ReadArrayDescription(text, origin);
    const TArrayResult result = SolveArray(description);
    if (options.CurvePath == "-") {
        out << ArrayCurveCsv(result);
    } else {
        if (options.CurvePath) {
            TOutputFile file(*options.CurvePath, "the curve");
            file.Write(ArrayCurveCsv(result));
            file.Commit();
        }
        out << (options.Json ? ArrayResultJson(description, result) : ArrayResultText(description, result));
    }
    RequireWritten(out);
}
