#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "core/exact.h"
#include "lab/lab_texts.h"
#include "fit/measured_curve.h"
#include "text/number_text.h"

namespace {

std::vector<std::vector<std::string>> TabLines(const std::string& text)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream fieldsIn(line);
        for (std::string field; std::getline(fieldsIn, field, '\t');)
            fields.push_back(field);
        if (line.ends_with('\t'))
            fields.emplace_back();
        lines.push_back(fields);
    }
    return lines;
}

TEST(FiguresClipboardText, GivesNameValueUnitLinesThatReadBackExactly)
{
    TCellFigures figures = ExactFigures(DefaultCellParameters);
    figures.Roc.reset();
    const auto lines = TabLines(FiguresClipboardText(figures, std::nullopt));
    ASSERT_EQ(lines.size(), 9u);
    const auto values = FigureValues(figures);
    const char* const names[] = {"Isc", "Voc", "Pmax", "FF", "Efficiency", "Imax", "Vmax", "Roc", "Rsc"};
    const char* const units[] = {"A", "V", "W", "", "%", "A", "V", "Ω", "Ω"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].size(), 3u) << i;
        EXPECT_EQ(lines[i][0], names[i]);
        EXPECT_EQ(lines[i][2], units[i]);
        if (values[i])
            EXPECT_EQ(std::strtod(lines[i][1].c_str(), nullptr), *values[i]) << FigureNames[i];
        else
            EXPECT_EQ(lines[i][1], "") << FigureNames[i];
    }
}

TEST(FiguresClipboardText, AppendsTheFiveFittedParametersAfterAFit)
{
    TFitResult fit{};
    fit.Parameters = {4, 1.5e-10, 0.02, 1.25, 1000, 1.5, 310};
    const auto lines = TabLines(FiguresClipboardText(ExactFigures(DefaultCellParameters), fit));
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[9], (std::vector<std::string>{"Jo", "1.5e-10", "A/cm²"}));
    EXPECT_EQ(lines[11], (std::vector<std::string>{"Rs", "1.25", "Ω"}));
    EXPECT_EQ(lines[13], (std::vector<std::string>{"n", "1.5", ""}));
}

TEST(CurveCsv, ReadsBackAsTheSameMeasuredCurveWithEitherSeparator)
{
    const std::vector<double> V{0, 0.25, 0.5, 0.7};
    std::vector<double> I(V.size());
    ExactCurve(DefaultCellParameters, V, I);
    for (char separator : {'.', ','}) {
        const std::string csv = CurveCsv(V, I, separator);
        EXPECT_TRUE(csv.starts_with(separator == ',' ? "V;I;P\n" : "V,I,P\n"));
        const TMeasuredCurve curve = ReadMeasuredCurve(csv);
        EXPECT_FALSE(curve.Negated);
        ASSERT_EQ(curve.Points.size(), V.size());
        for (std::size_t k = 0; k < V.size(); ++k) {
            EXPECT_EQ(curve.Points[k].V, V[k]);
            EXPECT_EQ(curve.Points[k].I, I[k]);
        }
    }
}

struct TArgumentCase {
    std::vector<std::string> Arguments;
    std::size_t Box;
    const char* Text;
    const char* File;
};

class LabArguments : public ::testing::TestWithParam<TArgumentCase> {};

TEST_P(LabArguments, SetTheirBoxAndFile)
{
    std::vector<std::string> arguments{"oriselle-lab"};
    arguments.insert(arguments.end(), GetParam().Arguments.begin(), GetParam().Arguments.end());
    const TLabArguments options = ParseLabArguments(arguments);
    for (std::size_t i = 0; i < options.Texts.size(); ++i)
        EXPECT_EQ(options.Texts[i], i == GetParam().Box ? GetParam().Text : StartTexts[i]) << i;
    EXPECT_EQ(options.CurveFile.value_or(""), GetParam().File);
}

INSTANTIATE_TEST_SUITE_P(Lab, LabArguments,
                         ::testing::Values(TArgumentCase{{}, 99, "", ""},
                                           TArgumentCase{{"--S", "100"}, 0, "100", ""},
                                           TArgumentCase{{"--Rs", "-1"}, 3, "-1", ""},
                                           TArgumentCase{{"--Rsh=1e5"}, 4, "1e5", ""},
                                           TArgumentCase{{"--n", ""}, 5, "", ""},
                                           TArgumentCase{{"cell.csv", "--T", "298"}, 6, "298", "cell.csv"}));

TEST(LabArguments, RejectUnknownOptionsMissingTextsAndASecondFile)
{
    const std::vector<std::vector<std::string>> bad{
        {"oriselle-lab", "--Voc", "1"}, {"oriselle-lab", "--s", "1"}, {"oriselle-lab", "--T"},
        {"oriselle-lab", "a.csv", "b.csv"}};
    for (const auto& arguments : bad)
        EXPECT_THROW(ParseLabArguments(arguments), EUsageError) << arguments[1];
}

}  // namespace
