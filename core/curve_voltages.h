// The voltages of a curve drawn or written at even steps: the one rule for
// every curve the programs compute (a cell's exact curve, a module's).
#pragma once

#include <cstddef>
#include <vector>

// `count` voltages (V) from `from` to `to`, evenly spaced, both ends exact:
// voltage i is from + (to − from)·(i/(count − 1)). One voltage is `to`.
std::vector<double> EvenVoltages(double from, double to, std::size_t count);
