// What the current search needs to know of the fast search, which lives in
// fast_search.cpp. Internal to the core.
#pragma once

#include <cstdint>

#include "core/cell_model.h"
#include "core/model_arithmetic.h"

// One member of the trial sequence of a voltage with its model terms,
// computed without checks.
struct TSearchMember {
    std::uint64_t k;  // additions of the step since the voltage's first trial current
    double T;         // A, trial current
    TModelTerms terms;
};

// True when, for every voltage of the sweep and every trial current from the
// start to the ceiling, no model evaluation can fail and trial − model never
// falls from one member to the next by more than the wobble (A) it sets: the
// condition of the monotone search.
bool CertifiesMonotoneSweep(const TCellParameters& parameters, double saturation, double& wobble);

// True when no member between `from` and `to` (both included, same voltage,
// from.T < to.T) can make the plain scan stop or fail.
bool RangeIsClear(const TCellParameters& parameters, double saturation, double photo, const TSearchMember& from,
                  const TSearchMember& to);
