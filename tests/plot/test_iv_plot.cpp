// The chart's logic against a surface that only records the calls.
#include "plot/iv_plot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "tests/support/failures.h"

namespace {

std::string Call(const char* name, std::initializer_list<long long> args, const std::string& text = "")
{
    std::string call = name;
    for (long long a : args)
        call += " " + std::to_string(a);
    if (!text.empty())
        call += " \"" + text + "\"";
    return call;
}

std::string ColorCall(const char* name, TColor color)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, " %06X", static_cast<unsigned>(color));
    return name + std::string(hex);
}

// Logs every call as one line of text, so a sequence compares as a whole.
class TRecordingSurface : public TPlotSurface {
public:
    std::vector<std::string> Calls;

    void SetBrushColor(TColor color) override { Calls.push_back(ColorCall("SetBrushColor", color)); }
    void SetPenColor(TColor color) override { Calls.push_back(ColorCall("SetPenColor", color)); }
    void SetPenWidth(int width) override { Calls.push_back(Call("SetPenWidth", {width})); }
    void FillFramedRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override
    {
        Calls.push_back(Call("FillFramedRect", {x1, y1, x2, y2}));
    }
    void MovePen(std::int32_t x, std::int32_t y) override { Calls.push_back(Call("MovePen", {x, y})); }
    void DrawLineTo(std::int32_t x, std::int32_t y) override { Calls.push_back(Call("DrawLineTo", {x, y})); }
    void PlotPixel(std::int32_t x, std::int32_t y, TColor color) override
    {
        Calls.push_back(ColorCall(Call("PlotPixel", {x, y}).c_str(), color));
    }
    void DrawTextAt(std::int32_t x, std::int32_t y, const std::string& text) override
    {
        Calls.push_back(Call("DrawTextAt", {x, y}, text));
    }
};

TEST(PlotGeometry, IsTheSizeDividedNotMultiplied)
{
    const TPlotGeometry g300 = MakePlotGeometry(300, 300);
    EXPECT_EQ(g300.A, 300);
    EXPECT_EQ(g300.B, 300);
    EXPECT_EQ(g300.D, 30);
    EXPECT_EQ(g300.F, 30);
    EXPECT_EQ(g300.G, 60);
    EXPECT_EQ(g300.H, 60);

    const TPlotGeometry g305 = MakePlotGeometry(305, 305);
    EXPECT_EQ(g305.D, 30.5);
    EXPECT_EQ(g305.G, 61);

    // 3 × 0.1 would give 0.30000000000000004.
    const TPlotGeometry g3 = MakePlotGeometry(3, 7);
    EXPECT_EQ(g3.D, 0.3);
    EXPECT_EQ(g3.F, 0.7);
    EXPECT_EQ(g3.G, 0.6);
}

// What the frame of one surface size must issue, by position.
struct TFrameCase {
    const char* name;
    int width;
    int height;
    std::vector<int> columns;  // vertical grid lines, in order
    std::vector<int> rows;     // horizontal grid lines, in order
    int axisRow;
    int axisColumn;
    std::vector<std::pair<int, int>> textCorners;  // "0", "V[V]", "I[mA]", "-1", "0.2"
};

std::vector<std::string> ExpectedFrame(const TFrameCase& c)
{
    std::vector<std::string> calls = {
        ColorCall("SetBrushColor", clWhite),
        Call("FillFramedRect", {0, 0, c.width, c.height}),
        ColorCall("SetPenColor", clBlue),
    };
    for (int x : c.columns) {
        calls.push_back(Call("MovePen", {x, 0}));
        calls.push_back(Call("DrawLineTo", {x, c.height}));
    }
    for (int y : c.rows) {
        calls.push_back(Call("MovePen", {0, y}));
        calls.push_back(Call("DrawLineTo", {c.width, y}));
    }
    calls.push_back(Call("SetPenWidth", {2}));
    calls.push_back(Call("MovePen", {0, c.axisRow}));
    calls.push_back(Call("DrawLineTo", {c.width, c.axisRow}));
    calls.push_back(Call("MovePen", {c.axisColumn, 0}));
    calls.push_back(Call("DrawLineTo", {c.axisColumn, c.height}));
    calls.push_back(Call("SetPenWidth", {1}));
    const char* texts[] = {"0", "V[V]", "I[mA]", "-1", "0.2"};
    for (int i = 0; i < 5; ++i)
        calls.push_back(Call("DrawTextAt", {c.textCorners[i].first, c.textCorners[i].second}, texts[i]));
    return calls;
}

const std::vector<int> Columns300 = {0, 30, 60, 90, 120, 150, 180, 210, 240, 270, 300};
const std::vector<int> Rows300 = {1, 31, 61, 91, 121, 151, 181, 211, 241, 271};

const TFrameCase FrameCases[] = {
    // The eleventh vertical line, at x = 300, lies just right of the box.
    {"300x300", 300, 300, Columns300, Rows300, 60, 60, {{50, 65}, {270, 65}, {45, 5}, {40, 85}, {85, 65}}},
    // Half-pixel pitch: the accumulated position truncates unevenly.
    {"305x305", 305, 305, {0, 30, 61, 91, 122, 152, 183, 213, 244, 274, 305},
     {1, 31, 62, 92, 123, 153, 184, 214, 245, 275}, 61, 61,
     {{51, 66}, {271, 66}, {46, 6}, {41, 86}, {86, 66}}},
    // After ten additions of 0.7 the position is 7.000000000000001 > 7: ten
    // lines, where k·D would give eleven. Texts left of column 0 truncate
    // toward zero (−8.6 becomes −8).
    {"7x300", 7, 300, {0, 0, 1, 2, 2, 3, 4, 4, 5, 6}, Rows300, 60, 1,
     {{-8, 65}, {211, 65}, {-13, 5}, {-18, 85}, {26, 65}}},
    // The horizontal grid starts at row 1, so a height of 0 has none.
    {"300x0", 300, 0, Columns300, {}, 0, 60, {{50, 5}, {270, 5}, {45, -55}, {40, 25}, {85, 5}}},
    // A width of 0 would never advance the vertical grid: it has none.
    {"0x300", 0, 300, {}, Rows300, 60, 0, {{-10, 65}, {210, 65}, {-15, 5}, {-20, 85}, {25, 65}}},
};

TEST(DrawPlotFrame, IssuesTheFrameCallsInOrder)
{
    for (const TFrameCase& c : FrameCases) {
        SCOPED_TRACE(c.name);
        TRecordingSurface surface;
        const TPlotGeometry g = DrawPlotFrame(surface, c.width, c.height);
        EXPECT_EQ(surface.Calls, ExpectedFrame(c));
        const TPlotGeometry made = MakePlotGeometry(c.width, c.height);
        EXPECT_EQ(g.D, made.D);
        EXPECT_EQ(g.H, made.H);
    }
}

// 300 × 300: a point's voltage (V) and current (A) and its pixel.
struct TMappingCase {
    double V;
    double I;
    std::int64_t x;
    std::int64_t y;
};

TEST(PointToPixel, MapsTheBoxEdgesAndTruncatesTowardZero)
{
    const TMappingCase cases[] = {
        {0, 0, 60, 60},            // the crossing of the axes
        {-0.4, 0, 0, 60},          // left edge
        {1.6, 0, 300, 60},         // just right of the box
        {0, 0.002, 60, 0},         // +2 mA: top row
        {0, -0.008, 60, 300},      // −8 mA: just below the box
        {0, 0.00202, 60, 0},       // y = −0.6 truncates to row 0
        {0, 0.00205, 60, -1},      // y = −1.5 truncates to −1, above the box
        {0.2, 0, 90, 60},          // one grid cell right
        {0, -0.001, 60, 90},       // one grid cell down
        {0, 1e5, 60, -2999999940}, // far beyond 32 bits, still a pixel
        {1e8, 0, 15000000060, 60},
        // Rounding after each step in the stated order decides these: another
        // order of the products gives the neighbouring pixel.
        {-0.28, 0, 18, 60},
        {1.18, 0, 237, 60},
        {0, -0.0065, 60, 254},
        {0, -0.0059, 60, 237},
    };
    const TPlotGeometry g = MakePlotGeometry(300, 300);
    for (const TMappingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "V " << c.V << ", I " << c.I);
        const TPixel p = PointToPixel(g, {c.V, c.I});
        EXPECT_EQ(p.X, c.x);
        EXPECT_EQ(p.Y, c.y);
    }
}

TEST(PointToPixel, FailsForCurrentsWhoseRowCannotBeConverted)
{
    const double inf = std::numeric_limits<double>::infinity();
    const TCallMatcher none = ReturnsNormally();
    const TCallMatcher invalid = ThrowsInvalidOp();
    const TCallMatcher overflow = ThrowsOverflow();
    const struct {
        double V;
        double I;
        TCallMatcher failure;
    } cases[] = {
        {0, 3.0e14, none},        // y ≈ −9.0e18, inside the 64-bit range
        {0, 3.1e14, invalid},     // y ≈ −9.3e18, beyond 2^63
        {0, -3.1e14, invalid},
        {0, inf, invalid},        // the model's overflowed current
        {0, -inf, invalid},
        {0, 5e303, invalid},      // scaled current still a double
        {0, 1e304, overflow},     // 30 · 1e304 · 1000 leaves the double range
        {0, -1e304, overflow},
        {inf, 0, invalid},
    };
    const TPlotGeometry g = MakePlotGeometry(300, 300);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "V " << c.V << ", I " << c.I);
        EXPECT_THAT(TCall([&] { PointToPixel(g, {c.V, c.I}); }), c.failure);
    }
}

TEST(PlotPoint, SetsOneRedPixelAndSkipsPixelsBeyond32Bits)
{
    const TPlotGeometry g = MakePlotGeometry(300, 300);
    TRecordingSurface surface;
    PlotPoint(surface, g, {0, 0});
    PlotPoint(surface, g, {0, 0.00205});  // above the box: the surface clips it
    PlotPoint(surface, g, {0, 1e5});      // beyond 32 bits: not handed on
    PlotPoint(surface, g, {1e8, 0});
    EXPECT_EQ(surface.Calls,
              (std::vector<std::string>{ColorCall("PlotPixel 60 60", clRed), ColorCall("PlotPixel 60 -1", clRed)}));

    EXPECT_THAT([&] { PlotPoint(surface, g, {0, 1e304}); }, ThrowsOverflow());
    EXPECT_EQ(surface.Calls.size(), 2u);
}

TEST(MakePlotSink, PlotsEachPointWithTheBoundGeometry)
{
    TRecordingSurface surface;
    const TPointSink sink = MakePlotSink(surface, MakePlotGeometry(305, 305));
    sink({0, 0});
    sink({-0.2, -0.001});
    EXPECT_EQ(surface.Calls, (std::vector<std::string>{ColorCall("PlotPixel 61 61", clRed),
                                                       ColorCall("PlotPixel 30 91", clRed)}));
}

}  // namespace
