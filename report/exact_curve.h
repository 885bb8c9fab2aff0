// Which voltages an exact curve has, and how a scan figure compares with the
// exact one: the rules the lab and oriselle-cli both show.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/cell_model.h"
#include "core/curve_voltages.h"
#include "core/sweep.h"
#include "fit/measured_curve.h"

// The automatic exact curve: this many evenly spaced voltages from 0 V to
// ExactCurveEndVoltage, both ends included.
inline constexpr std::size_t ExactCurvePoints = 1001;

// How far past Voc the automatic curve runs, as a fraction of Voc.
inline constexpr double ExactCurveOvershoot = 0.05;

// The most voltages a curve may be asked for (--voltages FROM:TO:COUNT) is
// MaxCurvePoints (fit/measured_curve.h), the largest curve read.

// Returns where the automatic curve ends, V: (1 + ExactCurveOvershoot)·Voc;
// for a cell without photocurrent (no Voc, or Voc 0) 40 thermal voltages
// n·k·T/q, where the diode carries e^40 times its saturation current, far
// enough to show its knee.
double ExactCurveEndVoltage(const TCellParameters& parameters, const TCellFigures& exact);


// Returns the automatic exact curve's voltages: ExactCurvePoints from 0 V to
// ExactCurveEndVoltage.
std::vector<double> ExactCurveVoltages(const TCellParameters& parameters, const TCellFigures& exact);

// Returns the voltages a --voltages spec asks for: "auto" (ExactCurveVoltages),
// "scan" (the scan's 1200 voltages, formed by repeated addition as the sweep
// forms them) or "FROM:TO:COUNT" (EvenVoltages; FROM and TO read with this
// decimal separator, COUNT from 2 to MaxCurvePoints, TO above FROM). Throws
// EUsageError for a spec of none of these forms.
std::vector<double> CurveVoltages(const std::string& spec, char separator, const TCellParameters& parameters,
                                  const TCellFigures& exact);

// Returns the scan figure relative to the exact one, (scan − exact)/|exact|;
// 0 when they are equal (both 0 included); no value when either has none, or
// the exact figure is 0 and the scan's is not (no relative difference to 0).
std::optional<double> RelativeDifference(const std::optional<double>& scan, const std::optional<double>& exact);

// RelativeDifference of each scan figure to the exact one, in FigureNames order.
std::array<std::optional<double>, 9> RelativeDifferences(const TCellFigures& exact, const TCellFigures& scan);
