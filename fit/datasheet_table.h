// Datasheets as rows of a table: the column names a datasheet file may use
// and the reading of one row into a TDatasheet. Two sets of names are
// accepted: those of the CEC module library as it is distributed (N_s,
// I_sc_ref, V_oc_ref, I_mp_ref, V_mp_ref, alpha_sc, beta_oc, gamma_r,
// Technology, Name; with its units row and its variable-name row after the
// header) and plain ones (Ns, Isc, Voc, Imp, Vmp, alpha_sc, beta_voc,
// gamma_pmp, Technology, Name). Columns of neither set are ignored.
//
// Units: alpha_sc in A/K, beta_voc in V/K and gamma_pmp in %/K, unless the
// value carries its unit: "0.05 %/K" (also "%/°C", "%/C") for a coefficient
// relative to Isc or Voc, "0.0047 A/K", "-0.12 V/K" (also per °C) for the
// absolute one. A unit that does not belong to the column is refused.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "fit/datasheet.h"

// Where each datasheet value sits in a row; -1 where the header has no such
// column.
struct TDatasheetColumns {
    int Name = -1, Technology = -1;
    int Ns = -1, Isc = -1, Voc = -1, Imp = -1, Vmp = -1;
    int Alpha = -1, Beta = -1, Gamma = -1;
};

// The columns of a header row, names compared without regard to case.
// Throws EDatasheetError naming the first required column that is missing
// (N_s or Ns, I_sc_ref or Isc, …) or a value named by two columns.
TDatasheetColumns DatasheetColumns(std::span<const std::string> header);

// True for the rows that follow the CEC library's header and describe its
// columns rather than a module: the units row ("Units", …) and the
// variable-name row ("[0]", …).
bool IsDatasheetDescriptionRow(std::span<const std::string> fields);

// Returns the datasheet of one row, numbers read with the decimal
// separator. A Technology that names a material of the material table sets
// the bandgap; another one leaves crystalline silicon's, and *note (when
// not null) says so. Throws EDatasheetError naming the column of a value
// that is missing, not a number, not a whole number (Ns) or in a unit that
// does not belong to its column; the datasheet is not checked further
// (FitDatasheet does that).
TDatasheet DatasheetOfRow(const TDatasheetColumns& columns, std::span<const std::string> fields, char separator,
                          std::string* note = nullptr);

// Reads a temperature coefficient with an optional unit after the number
// (see above): absoluteUnit is "A/K" or "V/K". Throws EDatasheetError
// naming field.
double ParseCoefficient(std::string_view text, char separator, std::string_view absoluteUnit, const char* field,
                        TCoefficientUnit& unit);
