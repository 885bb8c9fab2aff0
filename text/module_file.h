// A module file as every program opens it: a .PAN file, known by its
// content whatever its name, or a module description (a JSON object or
// key=value lines, module_texts.h).
#pragma once

#include <cstddef>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/module_texts.h"
#include "text/pan_text.h"

// A description is a few hundred bytes, a .PAN file a few kilobytes;
// anything near this is neither.
inline constexpr std::size_t MaxModuleFileBytes = std::size_t{1} << 20;

struct TModuleFile {
    // The description's fields (a .PAN file's as its JSON description
    // writes them), for BuildModule, after which options may add their own.
    std::vector<TModuleField> Fields;
    std::optional<TPanModule> Pan;  // what a .PAN file says beyond the model
};

// Reads a module file's bytes; origin names it in messages. Throws what
// ReadPan and ReadModuleFields throw.
TModuleFile ReadModuleFile(std::string_view bytes, const std::string& origin);

// Opens and reads the module file at path ("-": standard input), named in
// messages as "the module file 'PATH'". Throws EInputError for a file that
// cannot be read or is larger than MaxModuleFileBytes, and what
// ReadModuleFile throws.
TModuleFile OpenModuleFile(const std::string& path, std::istream& standardInput);

// A path written inside a file (a module named in an array description) is
// taken from that file's folder, so the two can move together; an absolute
// path stays as written. folder is the naming file's folder, empty for a
// file read from standard input (the working directory).
std::string PathFromFolder(const std::filesystem::path& folder, const std::string& written);

// The folder of the file at path, for PathFromFolder: empty for "-"
// (standard input) and for a file in the working directory.
std::filesystem::path FolderOf(const std::string& path);
