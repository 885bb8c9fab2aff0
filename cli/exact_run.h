// oriselle-cli --model exact and --model both: the exact solution of the
// model, alone or beside the window's scan.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/output_file.h"
#include "core/cell_model.h"
#include "core/sweep.h"

// Runs the exact model (and the scan beside it for Both) with the options'
// outputs. Throws what reading the texts throws, EOutsideModel, EFileError
// and EUsageError for bad --voltages; with --json the failure object
// ({"inputs", "model", "failure": {"class", "message", "parameter"}}) is
// written first, except for a usage error. An impossible figure's warning
// (EfficiencyWarning) goes to warnings, when given, as one line, and into
// the JSON object.
// Writes a curve as CSV (header V,I, shortest round-trip numbers) to
// options.CurvePath (one of the run's outputs), or to `out` for "-".
void WriteCurveCsv(const TCliOptions& options, std::span<const double> voltages, std::span<const double> currents,
                  std::ostream& out, TRunOutputs& outputs);

void RunExact(const TCliOptions& options, std::ostream& out, TRunOutputs& outputs, std::ostream* warnings = nullptr);
