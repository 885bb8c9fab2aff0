#include "text/module_texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/exact.h"
#include "text/cell_texts.h"

namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

TModuleDescription Read(const std::string& text) { return BuildModule(ReadModuleFields(text, "module.txt")); }

void ExpectExampleModule(const TModuleParameters& m)
{
    EXPECT_EQ(m.IL_ref, 7.545);
    EXPECT_EQ(m.I0_ref, 1.94e-9);
    EXPECT_EQ(m.Rs, 0.094);
    EXPECT_EQ(m.Rsh_ref, 15.72);
    EXPECT_EQ(m.a_ref, 0.473);
    EXPECT_EQ(m.AlphaIsc, 0.003);
    EXPECT_EQ(m.Adjust, 10.6);
    EXPECT_EQ(m.Ns, 18);
    EXPECT_EQ(m.Np, 1);
    EXPECT_EQ(m.Area, 0.67);
    EXPECT_EQ(m.EgRef, 1.121);
    EXPECT_EQ(m.dEgdT, -0.0002677);
}

// The same module written three ways: JSON with this tool's keys,
// key=value lines, and JSON with the CEC library's column names.
TEST(ModuleDescription, ReadsJsonKeyValueAndLibraryColumns)
{
    const char* texts[]{
        R"({"name": "Example", "IL_ref": 7.545, "I0_ref": 1.94e-9, "Rs": 0.094, "Rsh_ref": 15.72,
            "a_ref": 0.473, "alpha_sc": 0.003, "Adjust": 10.6, "material": "c-Si", "Ns": 18, "Area": 0.67})",
        "# example module\nname = Example\nIL_ref = 7.545\nI0_ref=1.94e-9\r\nRs = 0.094\n\nRsh_ref = 15.72\n"
        "a_ref = 0.473\nalpha_sc = 0.003\nAdjust = 10.6\nNs = 18\nArea = 0.67\n",
        R"({"Name": "Example", "Technology": "Multi-c-Si", "A_c": 0.67, "N_s": 18, "I_sc_ref": 7.5,
            "V_oc_ref": 10.4, "T_NOCT": 65, "a_ref": 0.473, "I_L_ref": 7.545, "I_o_ref": 1.94e-9,
            "R_s": 0.094, "R_sh_ref": 15.72, "Adjust": 10.6, "alpha_sc": 0.003, "BIPV": "Y"})",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const TModuleDescription d = Read(text);
        ExpectExampleModule(d.Parameters);
        EXPECT_EQ(d.Name, "Example");
    }
}

TEST(ModuleDescription, IdealityPerCellWithNsAndMaterialConstants)
{
    const TModuleDescription d =
        Read("IL_ref=5\nI0_ref=1e-12\nRs=0.2\nRsh_ref=inf\nn=1.2\nNs=72\nalpha_sc=0.002\nmaterial=CdTe\nNp=2");
    EXPECT_DOUBLE_EQ(d.Parameters.a_ref, ModifiedIdeality(1.2, 72));
    EXPECT_EQ(d.Parameters.Rsh_ref, std::numeric_limits<double>::infinity());
    EXPECT_EQ(d.Parameters.EgRef, 1.475);
    EXPECT_EQ(d.Parameters.Np, 2);
    EXPECT_TRUE(std::isnan(d.Parameters.Area));
}

TEST(ModuleDescription, LaterFieldsReplaceEarlierOnesAndCarryTheirSeparator)
{
    std::vector<TModuleField> fields = ReadModuleFields("IL_ref=5\nI0_ref=1e-12\nRs=0.2\nRsh_ref=300\n"
                                                        "a_ref=1.5\nalpha_sc=0.002\nEgRef=1.2",
                                                        "m.txt");
    fields.push_back({"Rs", "0,35", "--Rs", ','});
    fields.push_back({"material", "GaAs", "--material", '.'});
    const TModuleParameters m = BuildModule(fields).Parameters;
    EXPECT_EQ(m.Rs, 0.35);
    // An explicit EgRef wins over the material's, wherever it stands.
    EXPECT_EQ(m.EgRef, 1.2);
    EXPECT_EQ(m.dEgdT, -0.000433);
}

TEST(ModuleDescription, RefusesWithWhereAndWhat)
{
    const std::string complete = "IL_ref=5\nI0_ref=1e-12\nRs=0.2\nRsh_ref=300\nalpha_sc=0.002\n";
    struct TCase {
        std::string text;
        const char* message;
    };
    const TCase cases[]{
        {complete + "a_ref=1.5\nRsh=300\n", "module.txt line 7: unknown key \"Rsh\""},
        {complete + "a_ref=abc\n", "module.txt line 6: a_ref must be a number, not \"abc\""},
        {complete, "The module description lacks a_ref."},
        {"IL_ref=5\n", "The module description lacks I0_ref."},
        {complete + "a_ref=1.5\nn=1.1\nNs=60\n", "module.txt line 7: give a_ref or n, not both"},
        {complete + "n=1.1\n", "module.txt line 6: n is per cell and needs Ns"},
        {complete + "a_ref=1.5\nNs=1.5\n", "module.txt line 7: Ns must be a whole number from 1"},
        {complete + "a_ref=1.5\nNp=0\n", "Np must be a whole number from 1"},
        {complete + "a_ref=1.5\nmaterial=perovskite\n", "module.txt line 7: Unknown material \"perovskite\""},
        {complete + "a_ref 1.5\n", "module.txt line 6: key=value expected"},
        {"{\"IL_ref\": 5,}", "module.txt: not valid JSON"},
        {"{\"IL_ref\": [5]}", "module.txt key \"IL_ref\": a number or a text is needed"},
        {"{\"IL_ref\": \"x\\u0007\"}", "IL_ref must be a number, not \"x\\x07\""},
        // A key given twice is named, not silently replaced by the second.
        {complete + "a_ref=1.5\nRs=0.02\n", "module.txt line 7: the key \"Rs\" is given twice (also line 3)"},
        {"{\"IL_ref\": 5,\n \"Rs\": 0.2,\n \"Rs\": 0.02}", "module.txt line 3: the key \"Rs\" is given twice (also line 2)"},
        // Keys of the same name in different objects are not duplicates.
        {"{\"a\": {\"Rs\": 1}, \"Rs\": {\"Rs\": 2}, \"IL_ref\": [{\"x\": 1}, {\"x\": 2}]}", "module.txt key \"a\": a number or a text is needed"},
        // A number beyond a double names the file and the field.
        {"{\"IL_ref\": 5, \"Rs\": 1e999}", "module.txt key \"Rs\": the number is beyond the range of a double"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_THAT([&] { Read(c.text); }, ThrowsMessage<EModuleDescriptionError>(HasSubstr(c.message)));
    }
    // A byte-order mark before JSON or key=value lines is read past.
    for (const char* text : {"\xEF\xBB\xBF{\"IL_ref\": 5}", "\xEF\xBB\xBFIL_ref=5\n"})
        EXPECT_EQ(ReadModuleFields(text, "module.txt").front().Key, "IL_ref");
    // Values that read well but lie outside the model name the parameter.
    EXPECT_THAT([&] { Read(complete + "a_ref=1.5\nArea=-1\n"); },
                ThrowsMessage<EOutsideModel>(HasSubstr("Area must be greater than 0")));
}

TEST(ModuleFigureTexts, DarkModuleHasNoFillFactorAndNoEfficiency)
{
    TModuleParameters m{};
    m.IL_ref = 7.545;
    m.I0_ref = 1.94e-9;
    m.Rs = 0.094;
    m.Rsh_ref = 15.72;
    m.a_ref = 0.473;
    m.AlphaIsc = 0.003;
    m.Area = 0.67;
    const std::array<std::string, 9> lit = FormatModuleFigures(ModuleFigures(m, {1000, 25}), ',');
    EXPECT_THAT(lit[0], HasSubstr(","));
    EXPECT_NE(lit[3], MissingFigureText);
    EXPECT_NE(lit[4], MissingFigureText);
    const std::array<std::string, 9> dark = FormatModuleFigures(ModuleFigures(m, {0, 25}), '.');
    EXPECT_EQ(dark[0], "0");
    EXPECT_EQ(dark[3], MissingFigureText);
    EXPECT_EQ(dark[4], MissingFigureText);
}

}  // namespace

// What ModuleDescriptionJson writes, ReadModuleFields and BuildModule read
// back to the same doubles, also for the values a text form can lose.
TEST(ModuleDescription, WrittenJsonReadsBackToTheSameDoubles)
{
    TModuleDescription plain;
    plain.Parameters = {9.452324486734852, 3.224634950818558e-10, 0.29781472442770389, 125.79877338614893,
                        1.5912880678822159, 0.005658};
    plain.Parameters.Ns = 60;
    TModuleDescription unusual = plain;
    unusual.Name = "a \"quoted\" name, ünïcode";
    unusual.Parameters.Rsh_ref = std::numeric_limits<double>::infinity();
    unusual.Parameters.I0_ref = 4.9406564584124654e-320;  // subnormal
    unusual.Parameters.Adjust = -12.5;
    unusual.Parameters.AlphaIsc = -0.0001;
    unusual.Parameters.EgRef = 1.475, unusual.Parameters.dEgdT = -0.0003;
    unusual.Parameters.Np = 3;
    unusual.Parameters.Area = 0.1 + 0.2;
    unusual.Parameters.IL_ref = 0;
    for (const TModuleDescription& written : {plain, unusual}) {
        SCOPED_TRACE(written.Name);
        const TModuleDescription read = BuildModule(ReadModuleFields(JsonText(ModuleDescriptionJson(written)), "t"));
        const TModuleParameters &a = written.Parameters, &b = read.Parameters;
        EXPECT_EQ(read.Name, written.Name);
        for (auto [x, y] : {std::pair{a.IL_ref, b.IL_ref}, {a.I0_ref, b.I0_ref}, {a.Rs, b.Rs}, {a.Rsh_ref, b.Rsh_ref},
                            {a.a_ref, b.a_ref}, {a.AlphaIsc, b.AlphaIsc}, {a.EgRef, b.EgRef}, {a.dEgdT, b.dEgdT},
                            {a.Adjust, b.Adjust}})
            EXPECT_EQ(x, y);
        EXPECT_EQ(b.Ns, a.Ns);
        EXPECT_EQ(b.Np, a.Np);
        EXPECT_TRUE(a.Area == b.Area || (std::isnan(a.Area) && std::isnan(b.Area)));
    }
}
