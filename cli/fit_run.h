// oriselle-cli --fit: the five parameters of a measured curve.
#pragma once

#include <istream>
#include <ostream>

#include "cli/options.h"

// Reads the measured curve (options.FitPath, "-" for in), fits Jo, Jph, Rs,
// Rsh and n with S and T from the options' texts, and writes the result to
// out as text or JSON. Throws EFileError, EMeasuredFile, EFitError and what
// reading S and T throws.
void RunFit(const TCliOptions& options, std::istream& in, std::ostream& out);
