// The noisy-curve study over many seeds: minutes, so labelled deep.
#include <gtest/gtest.h>

#include "tests/fit/fit_cases.h"

namespace {

using namespace fit_test;

class NoisyFitDeep : public ::testing::TestWithParam<TNoisyCase> {};

TEST_P(NoisyFitDeep, TruthWithinThreeStandardErrorsAndCloserThanSimpleExtraction)
{
    ExpectHonestAndBetterThanStart(StudyNoisyFits(GetParam().Cell.Cell, GetParam().Share, 500));
}

INSTANTIATE_TEST_SUITE_P(Cells, NoisyFitDeep, ::testing::ValuesIn(NoisyCases()), NoisyCaseName);

}  // namespace
