// One module's datasheet given as options (--Isc, --Voc, --Imp, --Vmp, --Ns,
// --alpha-sc, --beta-voc, --gamma-pmp, --material): its fitted model as
// text or JSON, and as a module file that --module reads.
#pragma once

#include <ostream>

#include "cli/options.h"
#include "cli/output_file.h"

// Fits the datasheet of the options and writes the parameters (name, a tab,
// the shortest text that reads back to the same double), the residuals of
// the exact model and any warning, or with --json one object with
// "datasheet" (the texts as given), "parameters", "residuals", "warnings"
// and "iterations" ("failure" in their place when there is no fit). With
// --write-module, also writes the fitted module's description there. Throws
// EDatasheetError for a datasheet without a model, EFileError when a file
// cannot be written.
void RunDatasheetOptions(const TCliOptions& options, std::ostream& out, TRunOutputs& outputs);
