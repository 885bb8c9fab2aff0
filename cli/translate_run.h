// oriselle-cli translate and translate-coefficients: measured curves brought
// to another irradiance and temperature by the IEC 60891 procedures, and
// the procedures' coefficients determined from a set of curves.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// True when args (without the program name) start with one of the two
// subcommands.
bool IsTranslateCommand(const std::vector<std::string>& args);

// Runs the subcommand args[0] with the rest of args, writing to out.
// Everything is computed before anything is written. Throws EUsageError
// for a command line that cannot be run, and EMeasuredFile,
// ETranslationError, EJsonError or EFileError for input that cannot be used.
void RunTranslateCommand(const std::vector<std::string>& args, std::ostream& out);
