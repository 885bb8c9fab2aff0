// oriselle-cli --model exact and --model both: the exact solution of the
// model, alone or beside the window's scan.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "core/cell_model.h"
#include "core/sweep.h"

// Returns the voltages of the exact curve for a spec "auto" (0 V to
// 1.02·Voc in 1001 points; 0 to 1 V when there is no Voc), "scan" (the
// scan's 1200 voltages) or "FROM:TO:COUNT" (COUNT evenly spaced, both ends
// included). Throws EUsageError for a spec of none of these forms.
std::vector<double> CurveVoltages(const std::string& spec, char separator, const TCellFigures& figures);

// Relative difference (scan − exact)/|exact|; 0 when both are 0.
double RelativeDifference(double scan, double exact);

// Runs the exact model (and the scan beside it for Both) with the options'
// outputs. Throws what reading the texts throws, EOutsideModel, EFileError
// and EUsageError for bad --voltages.
void RunExact(const TCliOptions& options, std::ostream& out);
