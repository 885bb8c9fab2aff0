// The command line's array run: an array description in, its figures out.
#pragma once

#include <istream>
#include <ostream>

#include "cli/options.h"

// Reads the description named by options.ArrayPath ("-": in), solves the
// array and writes its figures (text, or JSON with options.Json) to out and
// its curve to options.CurvePath. Throws the description's, the file's or
// the solver's exception; nothing is written before the array is solved.
void RunArray(const TCliOptions& options, std::istream& in, std::ostream& out);
