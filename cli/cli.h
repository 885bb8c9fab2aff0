// oriselle-cli: the window's calculation without the window. main() hands
// the process's arguments and streams to RunCli; the tests hand it their own.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

// Runs the command line args (without the program name): figures, JSON,
// curve, chart or batch to out (batch input from in), failures and usage to
// err, progress to err only when errIsTerminal. Returns the exit code: 0 on
// success, 1 for a bad text, a failed calculation, failed batch rows or a
// file that cannot be read or written, 2 for a usage error. Throws nothing:
// this is the one place where failures are caught and reported.
int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
           bool errIsTerminal = false);
