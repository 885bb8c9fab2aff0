// oriselle-cli's module mode: a module described by a file (--module) and
// options, its figures and curve at one condition (--irradiance,
// --cell-temperature) or its figures at each condition of a CSV
// (--conditions), on the exact model.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>

#include "cli/options.h"
#include "cli/output_file.h"
#include "text/module_texts.h"
#include "text/pan_text.h"

// Returns the module of its description file (options.ModulePath, "-"
// for standardInput) and the module options (these replacing the file's
// values). Throws EFileError when the file cannot be read, and what
// BuildModule throws.
// A .PAN file's own figures go to pan, when given (reset when the module
// is not a .PAN).
TModuleDescription ReadModuleOptions(const TCliOptions& options, std::istream& standardInput,
                                     std::optional<TPanModule>* pan = nullptr);

// The module as a JSON description that a module file reads back to the
// same doubles (what --write-module writes).
std::string ModuleFileText(const TModuleDescription& module);

// The figures at the one condition (G and Tc default to 1000 W/m² and
// 25 °C), as text, JSON or with the curve. Throws EConvertError for a
// condition text that is not a number, EOutsideModel, EFileError and
// EUsageError for --voltages it cannot use.
// An impossible efficiency (ModuleEfficiencyWarning) goes to warnings as
// one line, and into the JSON object.
// For a .PAN module (pan), the model's maximum-power point at 1000 W/m²
// and 25 °C is set against the file's Imp and Vmp: three lines (Pmp, Vmp,
// Imp: the file's, the model's, the relative difference) after the
// figures, or "pan_maximum_power" in the JSON object.
void RunModule(const TCliOptions& options, const TModuleDescription& module, std::ostream& out,
               TRunOutputs& outputs, std::ostream& warnings, const std::optional<TPanModule>& pan = std::nullopt);

// Reads the conditions CSV (header naming G and Tc) from in and writes one
// row per condition in input order, streamed: G, Tc as read, the nine
// figures in shortest round-trip form (empty without a value) and the
// failure of a row that failed, led by its line number; the other rows go
// on. Rows are computed on every core. Reports progress to progress when it
// is not null. Returns the number of rows that failed. Throws Exception for
// a missing or unusable header and EFileError when out cannot be written.
std::size_t RunModuleConditions(const TCliOptions& options, const TModuleParameters& module, std::istream& in,
                                std::ostream& out, std::ostream* progress = nullptr);
