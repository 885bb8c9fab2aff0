// oriselle-cli --fit: the parameters of a measured curve, or of each curve
// of a file of curves.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>

#include "cli/options.h"

// Reads the measured curve (options.FitPath, "-" for in) and fits the
// cell's Jo, Jph, Rs, Rsh and n with S and T from the options' texts, or
// with --Ns the module's IL, I0, Rs, Rsh, a and n, and writes the result to
// out as text or JSON. A file with a curve column holds many curves: one
// CSV row (or JSON line) per curve, fitted on every core in input order.
// Returns the number of curves that could not be fitted (0 for one curve,
// which throws instead: EFileError, EMeasuredFile, EFitError, EConvertError).
std::size_t RunFit(const TCliOptions& options, std::istream& in, std::ostream& out);
