// Datasheet fits from the command line: a CSV of datasheets, one module a
// row, streamed through FitDatasheet on every core.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>

// Reads datasheets (the CEC library's layout or plain column names, see
// fit/datasheet_table.h) from in and writes one row per module to out, in
// input order: the input values as given (Name, Technology, Ns, Isc, Voc,
// Imp, Vmp, alpha_sc, beta_voc, gamma_pmp), the fitted IL_ref, I0_ref, Rs,
// Rsh_ref, a_ref, n, Adjust, the αIsc the model uses in A/K, the bandgap,
// the six relative residuals, the warnings and the error of a row that has
// no fit (then no parameters). Fields are separated by ";" when the
// decimal separator is ",", otherwise by ","; numbers use the decimal
// separator. Reports progress to progress when it is not null. threads
// workers fit, one per core when 0. Returns the
// number of rows that failed. Throws Exception when the header is missing
// or lacks a required column, and EFileError when out cannot be written.
std::size_t RunDatasheets(std::istream& in, std::ostream& out, char separator, std::ostream* progress,
                          unsigned threads = 0);
