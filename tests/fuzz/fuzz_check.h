// What the fuzz targets share: a check that stops the run with a message,
// so that libFuzzer keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

// Prints what went wrong, with the text involved, and aborts.
[[noreturn]] inline void FuzzFailure(const char* what, std::string_view text)
{
    std::fprintf(stderr, "fuzz check failed: %s\ntext: '%.*s'\n", what, static_cast<int>(text.size()), text.data());
    std::abort();
}

inline void Require(bool holds, const char* what, std::string_view text)
{
    if (!holds)
        FuzzFailure(what, text);
}
