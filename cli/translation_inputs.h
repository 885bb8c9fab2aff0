// What translate and translate-coefficients share: the procedure by its
// name, a number option, and the curves of a file with their conditions.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fit/curve_set.h"
#include "fit/translation.h"

// The procedure "1", "2" (or "2009"), "2021" or "4"; throws EUsageError
// for any other text.
TTranslationProcedure TranslationProcedureOf(const std::string& text);

// The number of an option's text ("." decimals); throws EUsageError naming
// the option.
double TranslationOptionNumber(const std::string& text, const std::string& option);

// A figure as printed: its shortest text, "none" for NaN.
std::string TranslationFigureText(double x);

// The measured curves of the file, each with its condition: from the G and
// Tc columns, or for a file of one curve from G and Tc when given. Throws
// EUsageError for G or Tc given with a file of many curves,
// ETranslationError for a curve without its condition, and EMeasuredFile.
std::vector<std::pair<TCurveSetCurve, TConditionedCurve>> ReadConditionedCurves(const std::string& path,
                                                                                std::optional<double> G,
                                                                                std::optional<double> Tc);
