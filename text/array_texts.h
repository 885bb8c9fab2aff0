// The texts of an array: its description (one JSON object) and its results
// as text, JSON and CSV. Plain C++, shared by the command-line tool and the
// lab.
//
// The description (every member but "layout" and "module" or "cell" may be
// left out; positions count from 1):
//   "module":    the module's reference parameters under the module file's
//                keys (IL_ref, I0_ref, Rs, Rsh_ref, a_ref or n, alpha_sc, Ns,
//                …, or "model": "pvsyst" and its keys); Ns must be the
//                number of cells the substrings hold. Or the path of a
//                module file (a .PAN file or a module description, as
//                --module takes), from the description's folder.
//                Or "cell": one cell's reference parameters (Ns 1), or its
//                file's path.
//   "layout":    {"substrings": [20, 20, 20], "modules_per_string": 1,
//                 "strings": 1}; a .PAN module's substrings, when left out,
//                are its NDiode bypass diodes' shares of its cells
//   "breakdown": {"a": 1.04e-4, "Vbr": -5.5, "m": 3.28}
//   "bypass":    {"forward_voltage": -0.5} (an ideal clamp, the default) or
//                {"I0": 1e-7, "n": 1.0, "Tc": 25} (a diode)
//   "G", "Tc":   irradiance W/m² and cell temperature °C of every cell
//                (1000 and 25 when left out)
//   "modules":   [{"string": 1, "module": 2, "G": 600, "Tc": 40,
//                  "cells": [{"cell": 5, "G": 200}]}] — a module's cells
//                default to the module's condition, the module's to "G"/"Tc".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/array.h"
#include "core/errors.h"

// A description that cannot be used. Path is the JSON path of the value at
// fault ("layout.substrings[1]", "modules[0].cells[2].G"), and the message
// starts with the origin and the path.
class EArrayDescriptionError : public Exception {
public:
    ORISELLE_EXCEPTION_NAME(EArrayDescriptionError)
    EArrayDescriptionError(const std::string& origin, std::string path, const std::string& what)
        : Exception(origin + ": " + path + ": " + what), Path(std::move(path)) {}

    std::string Path;
};

// Returns the array the text describes, every cell translated to its own
// condition. Throws EArrayDescriptionError for text that is not JSON, an
// unknown member, a value of the wrong kind, a layout that does not add up,
// a position outside the layout, a value outside its domain (breakdown,
// bypass, module, G, Tc), a module file that cannot be read or is not a
// module (its message) — before anything is solved. folder is where paths
// in the description are taken from (PathFromFolder): the description
// file's folder, empty for the working directory.
TArrayDescription ReadArrayDescription(std::string_view text, const std::string& origin,
                                       const std::filesystem::path& folder = {});

// The figures as tab-separated lines: Isc, Voc, Pmax, Vmp, Imp, the knees,
// every local maximum, the conducting bypass diodes and the hot spot.
std::string ArrayResultText(const TArrayDescription& description, const TArrayResult& result);

// The same, and every bypass diode and cell at the global maximum, as one
// JSON object (nlohmann::ordered_json, members in output order).
std::string ArrayResultJson(const TArrayDescription& description, const TArrayResult& result);

// The curve as CSV with the header V,I, shortest round-trip numbers.
std::string ArrayCurveCsv(const TArrayResult& result);
