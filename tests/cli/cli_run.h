// Runs RunCli in-process with its streams injected, and reads back files.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"

struct TRun {
    int Exit;
    std::string Out;
    std::string Err;
};

inline TRun RunTool(const std::vector<std::string>& args, const std::string& input = "", bool errIsTerminal = false)
{
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const int exit = RunCli(args, in, out, err, errIsTerminal);
    return {exit, out.str(), err.str()};
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A folder of this test process's own: ctest runs each test as its own
// process, in parallel, and two tests writing one shared file name would
// read each other's half-written files. Removed when the process ends.
inline const std::filesystem::path& TempFolder()
{
    struct TFolder {
        std::filesystem::path Path;
        TFolder() : Path(std::filesystem::path(::testing::TempDir()) / ("oriselle_cli_" + std::to_string(::getpid())))
        {
            std::filesystem::create_directories(Path);
        }
        ~TFolder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(Path, ignored);
        }
    };
    static const TFolder folder;
    return folder.Path;
}

inline std::string TempPath(const std::string& name) { return (TempFolder() / name).string(); }

