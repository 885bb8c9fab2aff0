// Runs RunCli in-process with its streams injected, and reads back files.
#pragma once

#include <gtest/gtest.h>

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

inline std::string TempPath(const std::string& name)
{
    return ::testing::TempDir() + "oriselle_cli_" + name;
}

