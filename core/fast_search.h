// What the current search's constructor needs to know of the fast search,
// which lives in fast_search.cpp. Internal to the core.
#pragma once

#include "core/cell_model.h"

// True when the fast search is exact for these parameters and this
// saturation current Jo·S (A): every input finite, Rs ≥ 0, Rsh > 0, n·k·T
// a normal positive number, Jo·S ≥ 0 and Jph·S finite.
bool AdmitsFastSearch(const TCellParameters& parameters, double saturation);
