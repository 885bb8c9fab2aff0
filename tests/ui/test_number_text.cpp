/*
 * Checks that both patterns start with "#0" and a point.
 */
#include <gtest/gtest.h>

#include "ui/number_text.h"

TEST(NumberText, PatternsAreOfTheFormatShape)
{
    EXPECT_EQ(IscPattern.substr(0, 3), "#0.");
    EXPECT_EQ(FigurePattern.substr(0, 3), "#0.");
}
