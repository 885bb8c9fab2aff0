// The many-curves file: columns by name, curves by their column, conditions
// per curve, either sign convention per curve, faults named by line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "fit/curve_set.h"

using ::testing::HasSubstr;

TEST(CurveSet, ReadsCurvesByColumnName)
{
    // Columns in another order, an extra column, a byte-order mark, the
    // second curve in the load convention.
    const TCurveSet set = ReadCurveSet("\xEF\xBB\xBFTc,I,note,V,curve,G\n"
                                       "25,8,x,0,a,1000\n"
                                       "25,-1,x,40,a,1000\n"
                                       "40,-7,y,0,b,800\n"
                                       "40,1,y,38,b,800\n");
    ASSERT_EQ(set.Curves.size(), 2u);
    EXPECT_EQ(set.Curves[0].Name, "a");
    EXPECT_FALSE(set.Curves[0].Negated);
    EXPECT_EQ(set.Curves[0].Points[1].V, 40);
    EXPECT_EQ(*set.Curves[1].G, 800);
    EXPECT_EQ(*set.Curves[1].Tc, 40);
    EXPECT_TRUE(set.Curves[1].Negated);
    EXPECT_EQ(set.Curves[1].Points[0].I, 7);

    // One curve without a curve column, decimal commas under ";".
    const TCurveSet single = ReadCurveSet("V;I\n0;8,5\n1,5;-0,25\n");
    ASSERT_EQ(single.Curves.size(), 1u);
    EXPECT_EQ(single.Curves[0].Points[1].V, 1.5);
    EXPECT_FALSE(single.Curves[0].G);
}

TEST(CurveSet, NamesWhatIsWrong)
{
    struct TCase {
        std::string Text;
        const char* Words;
    } cases[] = {
        {"curve,V,G\na,0,1000\n", "needs the columns curve, V and I; I is missing"},
        {"V,G\n0,1000\n", "must name the columns V and I"},
        {"curve,V,I,G\na,0,8,1000\na,1,7,900\n", "line 3: G changes within the curve, from 1000 to 900 W/m²"},
        {"V,I,Tc\n0,8,warm\n", "line 2: the Tc 'warm' is not a number"},
        // The rules of every file of curves: a curve's rows together, each
        // line bounded.
        {"curve,V,I\na,0,8\nb,0,8\na,1,7\n", "line 4: the rows of curve 'a' do not stand together"},
        {"V,I\n0," + std::string(std::size_t{1} << 20, '1') + "\n", "line 2 is longer than 1 MB"},
        {"V,I\n0,x\n", "line 2: the current 'x' is not a number"},
        {"V,I\n", "no data lines"},
        {"", "empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        try {
            ReadCurveSet(c.Text);
            ADD_FAILURE() << "accepted";
        } catch (const EMeasuredFile& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.Words));
        }
    }
}
