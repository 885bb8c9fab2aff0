// The raster surface's pixels: its primitives on tiny images drawn as text
// pictures, then the whole 300 × 300 chart of the default inputs.
#include "plot/raster_surface.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/sweep.h"
#include "plot/iv_plot.h"

namespace {

// Not a colour the surface can draw: marks a pixel never drawn on.
constexpr TColor Transparent = 0xFF000000;

TColor ColorAt(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    if (qAlpha(p) == 0)
        return Transparent;
    if (qAlpha(p) != 255)
        return 0xFE000000;  // half transparent: never right
    return static_cast<TColor>(qRed(p) | qGreen(p) << 8 | qBlue(p) << 16);
}

char Letter(TColor color)
{
    switch (color) {
    case Transparent: return '.';
    case clWhite: return 'W';
    case clBlack: return 'K';
    case clBlue: return 'B';
    case clRed: return 'R';
    default: return '?';
    }
}

// One string per row, one letter per pixel.
std::vector<std::string> Picture(const QImage& image)
{
    std::vector<std::string> rows;
    for (int y = 0; y < image.height(); ++y) {
        std::string row;
        for (int x = 0; x < image.width(); ++x)
            row += Letter(ColorAt(image, x, y));
        rows.push_back(row);
    }
    return rows;
}

using TPicture = std::vector<std::string>;

TEST(RasterSurface, FillFramedRectFillsUpToButExcludingTheFarCorner)
{
    TRasterSurface surface(6, 5);
    EXPECT_EQ(Picture(surface.Image()), (TPicture{"......", "......", "......", "......", "......"}));

    surface.FillFramedRect(1, 1, 5, 4);  // initial pen black, brush white
    surface.FillFramedRect(3, 0, 3, 5);  // empty: no columns
    EXPECT_EQ(Picture(surface.Image()), (TPicture{"......", ".KKKK.", ".KWWK.", ".KKKK.", "......"}));

    // Clipped: the outline's left column and top row lie inside, the others
    // far outside.
    surface.SetPenColor(clBlue);
    surface.SetBrushColor(clRed);
    surface.FillFramedRect(2, 2, INT_MAX, INT_MAX);
    EXPECT_EQ(Picture(surface.Image()), (TPicture{"......", ".KKKK.", ".KBBBB", ".KBRRR", "..BRRR"}));
    surface.FillFramedRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    EXPECT_EQ(Picture(surface.Image()), (TPicture{"RRRRRR", "RRRRRR", "RRRRRR", "RRRRRR", "RRRRRR"}));
}

TEST(RasterSurface, DrawLineToLeavesOutTheEndPointAndWidensDownOrRight)
{
    const struct {
        const char* name;
        int penWidth;
        std::vector<std::pair<int, int>> path;  // MovePen to the first, DrawLineTo the rest
        TPicture picture;
    } cases[] = {
        {"rightward", 1, {{1, 1}, {4, 1}}, {"......", ".KKK..", "......", "......"}},
        {"leftward", 1, {{4, 1}, {1, 1}}, {"......", "..KKK.", "......", "......"}},
        {"downward", 1, {{2, 0}, {2, 3}}, {"..K...", "..K...", "..K...", "......"}},
        {"upward", 1, {{2, 3}, {2, 0}}, {"......", "..K...", "..K...", "..K..."}},
        {"pen moves to the end", 1, {{0, 0}, {3, 0}, {3, 3}}, {"KKKK..", "...K..", "...K..", "......"}},
        {"zero length", 1, {{3, 1}, {3, 1}}, {"......", "......", "......", "......"}},
        {"2 wide across: second row below", 2, {{0, 1}, {6, 1}}, {"......", "KKKKKK", "KKKKKK", "......"}},
        {"2 wide down: second column right", 2, {{2, 3}, {2, 0}}, {"......", "..KK..", "..KK..", "..KK.."}},
        {"2 wide along the edge", 2, {{5, 0}, {5, 4}}, {".....K", ".....K", ".....K", ".....K"}},
        {"across the whole 32-bit range", 1, {{INT_MIN, 2}, {INT_MAX, 2}}, {"......", "......", "KKKKKK", "......"}},
        {"outside", 1, {{-5, -1}, {9, -1}}, {"......", "......", "......", "......"}},
        {"slanted", 1, {{0, 0}, {4, 2}}, {"K.....", ".KK...", "...K..", "......"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRasterSurface surface(6, 4);
        surface.SetPenWidth(c.penWidth);
        surface.MovePen(c.path[0].first, c.path[0].second);
        for (std::size_t i = 1; i < c.path.size(); ++i)
            surface.DrawLineTo(c.path[i].first, c.path[i].second);
        EXPECT_EQ(Picture(surface.Image()), c.picture);
    }
}

TEST(RasterSurface, PlotPixelClipsAndLeavesPenAndBrushAlone)
{
    TRasterSurface surface(4, 3);
    surface.MovePen(0, 2);
    surface.PlotPixel(1, 1, clRed);
    surface.PlotPixel(3, 0, clRed);
    for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 3}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}})
        surface.PlotPixel(x, y, clRed);
    surface.DrawLineTo(3, 2);  // still black, from where the pen was
    EXPECT_EQ(Picture(surface.Image()), (TPicture{"...R", ".R..", "KKK."}));
}

TEST(RasterSurface, ResizeClearsThePixelsButKeepsPenBrushAndPosition)
{
    TRasterSurface surface(2, 2);
    surface.SetPenColor(clBlue);
    surface.SetBrushColor(clRed);
    surface.MovePen(0, 1);
    surface.PlotPixel(0, 0, clRed);
    surface.Resize(3, 3);
    EXPECT_EQ(surface.Width(), 3);
    EXPECT_EQ(surface.Height(), 3);
    EXPECT_EQ(Picture(surface.Image()), (TPicture{"...", "...", "..."}));
    surface.DrawLineTo(3, 1);
    EXPECT_EQ(Picture(surface.Image()), (TPicture{"...", "BBB", "..."}));
    surface.FillFramedRect(0, 0, 3, 3);
    EXPECT_EQ(Picture(surface.Image()), (TPicture{"BBB", "BRB", "BBB"}));
}

TEST(RasterSurface, TextFontFallsBackToIPAPGothicAt12Pixels)
{
    ASSERT_TRUE(QFontDatabase::hasFamily("IPAPGothic")) << "the Japanese gothic font package is missing";
    const TRasterSurface surface(10, 10);
    const QFontInfo info(surface.Font());
    EXPECT_EQ(info.family(), "IPAPGothic");
    EXPECT_EQ(info.pixelSize(), 12);
    EXPECT_EQ(surface.Font().styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);
}

// The cell rectangle of a text drawn at (x, y): the advance across, ascent
// plus descent down.
QRect TextCell(const TRasterSurface& surface, int x, int y, const char* text)
{
    const QFontMetrics metrics(surface.Font());
    return {x, y, metrics.horizontalAdvance(QString::fromUtf8(text)), metrics.height()};
}

// Counts the black pixels inside the cell, and fails on any pixel inside
// that is neither black nor the brush colour and any drawn pixel outside.
int CheckOpaqueText(const QImage& image, const QRect& cell, TColor brush)
{
    int black = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const TColor c = ColorAt(image, x, y);
            if (!cell.contains(x, y)) {
                EXPECT_EQ(c, Transparent) << "outside the cell at " << x << ", " << y;
            } else if (c == clBlack) {
                ++black;
            } else {
                EXPECT_EQ(c, brush) << "inside the cell at " << x << ", " << y;
            }
        }
    return black;
}

TEST(RasterSurface, TextFillsItsCellsWithTheBrushAndDrawsBlackWithoutGreys)
{
    TRasterSurface surface(60, 20);
    surface.SetBrushColor(clRed);
    surface.DrawTextAt(3, 2, "V[V]");
    const QRect cell = TextCell(surface, 3, 2, "V[V]");
    EXPECT_GE(cell.height(), 12);
    EXPECT_GT(CheckOpaqueText(surface.Image(), cell, clRed), 10);
}

TEST(RasterSurface, TextWithANegativeCornerIsClipped)
{
    TRasterSurface surface(40, 20);
    surface.DrawTextAt(-8, -3, "I[mA]");
    surface.DrawTextAt(INT_MIN, INT_MAX, "far away");
    surface.DrawTextAt(INT_MAX, INT_MIN, "far away");
    const QRect cell = TextCell(surface, -8, -3, "I[mA]");
    EXPECT_GT(CheckOpaqueText(surface.Image(), cell, clWhite), 0);
}

// The chart of the default inputs, drawn once for all the tests below.
struct TChart {
    QImage first;       // the frame on a fresh surface
    QImage later;       // the frame drawn again on the same surface
    QImage swept;       // and the default sweep's points on it
    QImage redrawn;     // a further frame over those points
    std::vector<TSweepPoint> points;
    QFont font;
};

const TChart& DefaultChart()
{
    static const TChart chart = [] {
        TChart c;
        TRasterSurface surface(300, 300);
        DrawPlotFrame(surface, 300, 300);
        c.first = surface.Image();
        const TPlotGeometry g = DrawPlotFrame(surface, 300, 300);
        c.later = surface.Image();
        const TPointSink plot = MakePlotSink(surface, g);
        RunSweep(DefaultCellParameters, [&](const TSweepPoint& p) {
            c.points.push_back(p);
            plot(p);
        });
        c.swept = surface.Image();
        DrawPlotFrame(surface, 300, 300);
        c.redrawn = surface.Image();
        c.font = surface.Font();
        return c;
    }();
    return chart;
}

std::vector<int> ColumnsOfColor(const QImage& image, int row, TColor color)
{
    std::vector<int> columns;
    for (int x = 0; x < image.width(); ++x)
        if (ColorAt(image, x, row) == color)
            columns.push_back(x);
    return columns;
}

std::vector<int> RowsOfColor(const QImage& image, int column, TColor color)
{
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (ColorAt(image, column, y) == color)
            rows.push_back(y);
    return rows;
}

std::vector<int> Range(int from, int to)  // from … to − 1
{
    std::vector<int> v;
    for (int i = from; i < to; ++i)
        v.push_back(i);
    return v;
}

// Blue columns crossing a row, and blue rows crossing a column, where no
// text lies: the grid lines plus the 2-pixel axes at 60 and 61.
const std::vector<int> GridColumns = {0, 30, 60, 61, 90, 120, 150, 180, 210, 240, 270};
const std::vector<int> GridRows = {1, 31, 60, 61, 91, 121, 151, 181, 211, 241, 271};

std::vector<int> With(std::vector<int> v, std::initializer_list<int> more)
{
    v.insert(v.end(), more);
    std::sort(v.begin(), v.end());
    return v;
}

TEST(Chart300, LaterFrameHasTheGridTheAxesAndABlueBorder)
{
    const QImage& image = DefaultChart().later;
    EXPECT_EQ(ColumnsOfColor(image, 150, clBlue), With(GridColumns, {299}));
    EXPECT_EQ(RowsOfColor(image, 15, clBlue), With(GridRows, {0, 299}));
    // The voltage axis, two rows wide; no text crosses it.
    EXPECT_EQ(ColumnsOfColor(image, 60, clBlue), Range(0, 300));
    EXPECT_EQ(ColumnsOfColor(image, 61, clBlue), Range(0, 300));
    // The four border lines.
    EXPECT_EQ(ColumnsOfColor(image, 0, clBlue), Range(0, 300));
    EXPECT_EQ(ColumnsOfColor(image, 299, clBlue), Range(0, 300));
    EXPECT_EQ(RowsOfColor(image, 0, clBlue), Range(0, 300));
    EXPECT_EQ(RowsOfColor(image, 299, clBlue), Range(0, 300));
}

TEST(Chart300, FirstFrameIsOutlinedInBlackWhereNoLineCrossesTheBorder)
{
    const QImage& first = DefaultChart().first;
    const QImage& later = DefaultChart().later;
    const std::vector<int> all = Range(0, 300);
    std::vector<int> notGridColumns, notGridRows;
    std::set_difference(all.begin(), all.end(), GridColumns.begin(), GridColumns.end(),
                        std::back_inserter(notGridColumns));
    std::set_difference(all.begin(), all.end(), GridRows.begin(), GridRows.end(), std::back_inserter(notGridRows));

    for (int row : {0, 299}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(ColumnsOfColor(first, row, clBlue), GridColumns);
        EXPECT_EQ(ColumnsOfColor(first, row, clBlack), notGridColumns);
    }
    EXPECT_EQ(RowsOfColor(first, 299, clBlue), GridRows);
    EXPECT_EQ(RowsOfColor(first, 299, clBlack), notGridRows);
    EXPECT_EQ(RowsOfColor(first, 0, clBlue), all);  // the first grid line runs along it

    // Nothing else differs from a later frame.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            const bool border = y == 0 || y == 299 || x == 299;
            if (!border || ColorAt(first, x, y) != clBlack)
                ASSERT_EQ(ColorAt(first, x, y), ColorAt(later, x, y)) << x << ", " << y;
            else
                ASSERT_EQ(ColorAt(later, x, y), clBlue) << x << ", " << y;
        }
}

TEST(Chart300, TextCellsSitAtTheirCornersAndHideTheLinesBeneath)
{
    const TChart& chart = DefaultChart();
    const QImage& image = chart.later;
    const QFontMetrics metrics(chart.font);
    const int h = metrics.height();
    auto cell = [&](int x, int y, const char* text) {
        return QRect(x, y, metrics.horizontalAdvance(QString::fromUtf8(text)), h);
    };
    const QRect cells[] = {cell(50, 65, "0"), cell(270, 65, "V[V]"), cell(45, 5, "I[mA]"), cell(40, 85, "-1"),
                           cell(85, 65, "0.2")};

    // Black is glyphs only (the border is blue now), each inside its cells,
    // and each text has some.
    int blackPerCell[5] = {};
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            const TColor c = ColorAt(image, x, y);
            ASSERT_TRUE(c == clWhite || c == clBlue || c == clBlack) << x << ", " << y;
            if (c != clBlack)
                continue;
            bool inside = false;
            for (int i = 0; i < 5; ++i)
                if (cells[i].contains(x, y)) {
                    ++blackPerCell[i];
                    inside = true;
                }
            EXPECT_TRUE(inside) << "black outside the texts at " << x << ", " << y;
        }
    for (int i = 0; i < 5; ++i)
        EXPECT_GT(blackPerCell[i], 0) << i;

    // The lines run up to the cells and resume right after them.
    const std::vector<int> axisRows = RowsOfColor(image, 60, clBlue);
    std::vector<int> expectedAxisRows = Range(0, 300);
    expectedAxisRows.erase(expectedAxisRows.begin() + 5, expectedAxisRows.begin() + 5 + h);  // "I[mA]"
    EXPECT_EQ(axisRows, expectedAxisRows);
    EXPECT_EQ(RowsOfColor(image, 61, clBlue), expectedAxisRows);

    std::vector<int> rowsBelowTexts = Range(0, 300);  // "0.2" and "V[V]" from row 65
    rowsBelowTexts.erase(rowsBelowTexts.begin() + 65, rowsBelowTexts.begin() + 65 + h);
    EXPECT_EQ(RowsOfColor(image, 90, clBlue), rowsBelowTexts);
    EXPECT_EQ(RowsOfColor(image, 270, clBlue), rowsBelowTexts);

    std::vector<int> columnsBesideMinusOne = Range(0, 300);  // "-1" from column 40
    columnsBesideMinusOne.erase(columnsBesideMinusOne.begin() + 40,
                                columnsBesideMinusOne.begin() + cells[3].right() + 1);
    EXPECT_EQ(ColumnsOfColor(image, 91, clBlue), columnsBesideMinusOne);
}

TEST(Chart300, DefaultSweepLights253PixelsWith885PointsInside)
{
    const TChart& chart = DefaultChart();
    const TPlotGeometry g = MakePlotGeometry(300, 300);
    ASSERT_EQ(chart.points.size(), 1200u);

    std::set<std::pair<std::int64_t, std::int64_t>> lit;
    for (std::size_t i = 0; i < chart.points.size(); ++i) {
        const TPixel p = PointToPixel(g, chart.points[i]);
        const bool inside = p.X >= 0 && p.X < 300 && p.Y >= 0 && p.Y < 300;
        EXPECT_EQ(inside, i < 885) << "point " << i;  // all later points lie above the box
        if (inside)
            lit.insert({p.X, p.Y});
    }
    EXPECT_EQ(lit.size(), 253u);

    std::set<std::pair<std::int64_t, std::int64_t>> red;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            if (ColorAt(chart.swept, x, y) == clRed)
                red.insert({x, y});
    EXPECT_EQ(red, lit);

    // Points are drawn on top of the frame and nothing else changes.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            if (!red.count({x, y})) {
                ASSERT_EQ(ColorAt(chart.swept, x, y), ColorAt(chart.later, x, y)) << x << ", " << y;
            }
}

TEST(Chart300, DefaultSweepPixelTable)
{
    const struct {
        const char* what;
        std::size_t index;
        double V;
        double ImA;
        std::int64_t x;
        std::int64_t y;
    } table[] = {
        {"first", 0, -0.2, -5.00300, 30, 210},
        {"nearest 0 V", 200, 1.6e-16, -4.99900, 60, 209},
        {"at 0.2 V", 400, 0.2, -4.99500, 90, 209},
        {"maximum power", 731, 0.531, -4.73740, 139, 202},
        {"at 0.6 V", 800, 0.6, -3.08357, 150, 152},
        {"first positive current", 856, 0.656, 0.01513, 158, 59},
        {"last inside", 884, 0.684, 1.96342, 162, 1},
        {"first above", 885, 0.685, 2.03639, 162, -1},
        {"last", 1199, 0.999, 29.32859, 209, -819},
    };
    const TChart& chart = DefaultChart();
    const TPlotGeometry g = MakePlotGeometry(300, 300);
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        const TSweepPoint& p = chart.points.at(row.index);
        EXPECT_NEAR(p.V, row.V, 1e-9);
        EXPECT_NEAR(p.I * 1000, row.ImA, 5e-6);
        const TPixel pixel = PointToPixel(g, p);
        EXPECT_EQ(pixel.X, row.x);
        EXPECT_EQ(pixel.Y, row.y);
        if (pixel.Y >= 0) {
            EXPECT_EQ(ColorAt(chart.swept, static_cast<int>(pixel.X), static_cast<int>(pixel.Y)), clRed);
        }
    }
    EXPECT_LE(chart.points[855].I, 0);  // 856 is the first positive one
}

TEST(Chart300, ANewFrameWipesThePreviousChart)
{
    EXPECT_EQ(DefaultChart().redrawn, DefaultChart().later);
}

TEST(Chart300, ExtremePointsLandOnTheEdgesOrAreClipped)
{
    const struct {
        double V;
        double I;
        std::vector<std::pair<int, int>> changed;
    } cases[] = {
        {-0.4, 0, {{0, 60}}},
        {1.6, 0, {}},           // column 300
        {0, 0.002, {{60, 0}}},
        {0, -0.008, {}},        // row 300
        {0, 0, {{60, 60}}},
        {0, 0.00202, {{60, 0}}},  // y = −0.6
        {0, 0.00205, {}},         // y = −1.5
        {0, 1e5, {}},             // beyond 32 bits
    };
    const QImage& frame = DefaultChart().later;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "V " << c.V << ", I " << c.I);
        TRasterSurface surface(300, 300);
        DrawPlotFrame(surface, 300, 300);
        DrawPlotFrame(surface, 300, 300);
        PlotPoint(surface, MakePlotGeometry(300, 300), {c.V, c.I});
        std::vector<std::pair<int, int>> changed;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x)
                if (surface.Image().pixel(x, y) != frame.pixel(x, y)) {
                    changed.push_back({x, y});
                    EXPECT_EQ(ColorAt(surface.Image(), x, y), clRed);
                }
        EXPECT_EQ(changed, c.changed);
    }
}

}  // namespace
