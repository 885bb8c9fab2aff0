// The texts of a module: its description (a small JSON object or key=value
// lines, or the command line's options, all through the same keys) and the
// names and texts of its figures at a condition. Plain C++, shared by the
// command-line tool and the lab.
//
// Keys (units as in TModuleParameters), with the CEC module library's
// column names accepted as they stand:
//   IL_ref (I_L_ref), I0_ref (I_o_ref), Rs (R_s), Rsh_ref (R_sh_ref; "inf"
//   for a module without shunt),
//   a_ref or n (ideality per cell, with Ns), alpha_sc (A/K), Adjust (%),
//   material (Technology) or EgRef and dEgdT, Ns (N_s), Np, Area (A_c, m²),
//   name (Name).
// A PVsyst module: model ("desoto", the default, or "pvsyst"), and in
//   its place of a_ref, n, dEgdT and Adjust: gamma_ref, mu_gamma (1/K, 0),
//   Rsh_0 (Ω), Rsh_exp (5.5), d2mutau (V, 0), Vbi (V per cell, 0.9).
// The library's other columns (I_sc_ref, V_oc_ref, T_NOCT, …) are passed
// over; any other key is an error, so a misspelt key is never ignored.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/module.h"
#include "text/json_text.h"

// A module description that cannot be read or is incomplete; the message
// names where (file and line, or option) and what.
class EModuleDescriptionError : public Exception {
public:
    using Exception::Exception;
    ORISELLE_EXCEPTION_NAME(EModuleDescriptionError)
};

// One value of a description as written.
struct TModuleField {
    std::string Key;     // as written: "IL_ref", "I_L_ref", …
    std::string Text;    // a number text or a name
    std::string Where;   // for messages: "module.json line 4", "--Rs"
    char Separator = '.';  // decimal separator of Text
};

// A module read from its description.
struct TModuleDescription {
    TModuleParameters Parameters;
    std::string Name;  // empty when not given
};

// Returns the fields of a description text: a JSON object when its first
// non-blank character is "{", otherwise key=value lines (blank lines and
// lines starting with "#" skipped). Numbers are taken as written. Throws
// EModuleDescriptionError naming origin and the line at fault.
std::vector<TModuleField> ReadModuleFields(std::string_view text, const std::string& origin);

// Returns the module the fields describe; a later field replaces an earlier
// one of the same key (so options given after --module win). Throws
// EModuleDescriptionError naming the field's Where for an unknown key, a
// text that is not a number, Ns or Np not a whole number from 1, an unknown
// material, a_ref and n both given, or a required value missing, and
// EOutsideModel (CheckModuleDomain) for values outside the module's domain.
TModuleDescription BuildModule(const std::vector<TModuleField>& fields);

// Returns the description as a JSON object that ReadModuleFields and
// BuildModule read back to the same doubles (a PVsyst module led by
// "model": "pvsyst", its own keys in place of a_ref, dEgdT and Adjust):
// name (when given), IL_ref,
// I0_ref, Rs, Rsh_ref ("inf" for no shunt), a_ref, alpha_sc, EgRef, dEgdT,
// Adjust, Ns, Np and Area (left out when not known). Throws nothing but
// std::bad_alloc.
TJson ModuleDescriptionJson(const TModuleDescription& description);

// The figures in output order.
inline constexpr std::array<std::string_view, 9> ModuleFigureNames{"Isc", "Voc", "Pmax", "FF", "Efficiency",
                                                                   "Imp", "Vmp", "Roc",  "Rsc"};

// Returns the nine figures in ModuleFigureNames order: no FF for a dark
// module, no efficiency without an area or light. Throws nothing.
std::array<std::optional<double>, 9> ModuleFigureValues(const TModuleFigures& figures);

// Returns the nine output texts in ModuleFigureNames order, Isc with
// IscPattern, the others with FigurePattern, MissingFigureText where there
// is no value. Throws nothing but std::bad_alloc.
std::array<std::string, 9> FormatModuleFigures(const TModuleFigures& figures, char separator);
