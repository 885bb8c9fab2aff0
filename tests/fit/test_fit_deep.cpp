// The noisy-curve study over many seeds and the hard module curves by the
// hundred: minutes, so labelled deep.
#include <gtest/gtest.h>

#include "tests/fit/fit_cases.h"
#include "tests/fit/hard_curves.h"

namespace {

using namespace fit_test;

class NoisyFitDeep : public ::testing::TestWithParam<TNoisyCase> {};

TEST_P(NoisyFitDeep, TruthWithinThreeStandardErrorsAndCloserThanSimpleExtraction)
{
    ExpectHonestAndBetterThanStart(StudyNoisyFits(GetParam().Cell.Cell, GetParam().Share, 500));
}

INSTANTIATE_TEST_SUITE_P(Cells, NoisyFitDeep, ::testing::ValuesIn(NoisyCases()), NoisyCaseName);

TEST(ModuleFitDeep, HardCurvesReachTheReferenceOptimum)
{
    int refused = 0;
    for (std::uint64_t seed = 100; seed < 400; ++seed)
        refused += ExpectAtTheOptimum(HardModuleCurve(seed), true) ? 0 : 1;
    RecordProperty("refused", refused);
}

}  // namespace
