// The forms a number text takes in files and boxes with a chosen decimal
// separator: the separator in place of ".", and the CSV field delimiter that
// goes with it. Plain C++; the windows and the command-line tool all use it.
#pragma once

#include <string>

// Returns a number text written with "." (RoundTripText, the fit's texts)
// with this decimal separator in its place, so that ParseNumber with that
// separator reads it back. Throws nothing but std::bad_alloc.
std::string WithDecimalSeparator(std::string text, char separator);

// Returns the field delimiter of the CSV files written and read with this
// decimal separator: ";" where "," is the decimal separator (as spreadsheets
// do), "," otherwise.
constexpr char CsvDelimiter(char decimalSeparator) { return decimalSeparator == ',' ? ';' : ','; }

// Returns the decimal separator of a CSV file whose fields are separated by
// this delimiter: "," for ";", "." for ",".
constexpr char CsvDecimalSeparator(char delimiter) { return delimiter == ';' ? ',' : '.'; }
