// The noisy-curve study over many seeds: minutes, so labelled deep.
#include <gtest/gtest.h>

#include "tests/fit/fit_cases.h"

namespace {

using namespace fit_test;

TEST(NoisyFitDeep, TruthWithinThreeStandardErrorsAndCloserThanSimpleExtraction)
{
    ExpectHonestAndBetterThanStart(RunNoisyFits(NoisyCells, NoiseShares, 200));
}

}  // namespace
