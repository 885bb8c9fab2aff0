/*
 * Tests how PVsyst module files become the parameters the program calculates with, and how those
 * survive a trip through JSON. Fixture files are read as raw bytes, and many failure cases change
 * one detail of the 60-cell file in memory and look for a message naming the spot. Parameters are
 * compared with known digits and also run through ModuleFigures, which must give back the file's
 * own Isc. The later tests send descriptions through ReadModuleFields and BuildModule, where each
 * model accepts only its own keys.
 */
#include "text/pan_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "core/exact.h"
#include "core/module.h"
#include "tests/support/printed_value.h"

namespace {

using ::testing::HasSubstr;

// Binary mode keeps the byte order mark and line ends as stored, which the tests below depend on.
// A file that cannot be opened gives an empty string, not an error here.
std::string Fixture(const char* name)
{
    std::ifstream in(std::string(ORISELLE_PAN_FIXTURES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Changes the first occurrence only. If the text is not found, the expectation fails and names it,
// and the text comes back unchanged, so an edited fixture cannot quietly turn a case into a test
// of the intact file.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::string WithCrlf(const std::string& text)
{
    std::string result;
    for (char c : text)
        result += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return result;
}

// The 60-cell fixture: its parameters as written, and IL_ref and I0_ref
// from Isc and Voc, computed by hand from the two equations
// (a = 1.016·60·k·298.15/q = 1.56621962 V).
TEST(PanFile, ReadsTheModuleAndSolvesItsReferenceCurrents)
{
    const std::string text = Fixture("mono60.PAN");
    // Stops the test if the mark is missing: substr(3) below would otherwise cut off real text
    // instead of making the form without a mark.
    ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    for (const std::string& form : {text, WithCrlf(text), text.substr(3)}) {
        const TPanModule pan = ReadPan(form, "mono60.PAN");
        const TModuleParameters& m = pan.Description.Parameters;
        EXPECT_EQ(m.Model, TModuleModel::Pvsyst);
        EXPECT_EQ(pan.Description.Name, "OT-60M 270");
        EXPECT_EQ(pan.Maker, "Oriselle Test Modules");
        EXPECT_EQ(pan.Technology, "mtSiMono");
        EXPECT_EQ(m.Ns, 60);
        EXPECT_EQ(pan.CellsInParallel, 1);
        EXPECT_EQ(pan.BypassDiodes, 3);
        EXPECT_EQ(m.Rs, 0.34);
        EXPECT_EQ(m.Rsh_ref, 190);
        // EXPECT_EQ compares doubles exactly, so the expected value is made by a division too; the
        // literal 0.00437 could differ in the last bit.
        EXPECT_EQ(m.AlphaIsc, 4.37 / 1000);
        EXPECT_EQ(m.EgRef, 1.121);
        EXPECT_EQ(m.Pvsyst.GammaRef, 1.016);
        EXPECT_EQ(m.Pvsyst.MuGamma, -0.0007);
        EXPECT_EQ(m.Pvsyst.RshZero, 1900);
        EXPECT_EQ(m.Pvsyst.RshExp, 5.5);
        EXPECT_EQ(m.Pvsyst.D2MuTau, 0);
        EXPECT_FALSE(pan.MuGammaFitted);
        // IL_ref lies above Isc by the current through the shunt: 9.113 · (1 + 0.34/190) = 9.12931
        // A. The diode's own share at short circuit is too small to show in these digits.
        EXPECT_TRUE(MatchesPrinted(m.IL_ref, "9.12930747437"));
        EXPECT_TRUE(MatchesPrinted(m.I0_ref, "1.09439680098e-10"));
        EXPECT_EQ(m.Area, 0.992 * 1.650);
        EXPECT_EQ(pan.Imp, 8.488);
        EXPECT_EQ(pan.Vmp, 31.81);
        // The model meets the file's Isc and Voc; its maximum power is its own.
        const TDiodeFigures f = ModuleFigures(m, {1000, 25}).Diode;
        EXPECT_NEAR(f.Isc, 9.113, 1e-12);
        EXPECT_NEAR(f.Voc, 39.35, 1e-12);
        // The note's power is the product of the file's two figures: 31.81 · 8.488 = 270.003,
        // shown as 270.00.
        EXPECT_THAT(PanMaximumPowerNote(pan), HasSubstr("the file gives 270.00 W at 31.81 V, 8.488 A"));
    }
}

// A thin-film module with the recombination loss and no muGamma: the
// ideality's coefficient is set to give the file's muPmpReq.
TEST(PanFile, ReadsAThinFilmModuleWithRecombination)
{
    const TPanModule pan = ReadPan(Fixture("cdte264.PAN"), "cdte264.PAN");
    const TModuleParameters& m = pan.Description.Parameters;
    EXPECT_EQ(m.Pvsyst.D2MuTau, 0.36);
    EXPECT_EQ(m.Pvsyst.Vbi, 0.9);
    EXPECT_EQ(m.EgRef, 1.5);
    EXPECT_TRUE(MatchesPrinted(m.IL_ref, "2.62423497425"));
    EXPECT_TRUE(MatchesPrinted(m.I0_ref, "2.62128190890e-12"));
    EXPECT_TRUE(pan.MuGammaFitted);
    // A central difference around 25 °C: the change of Pmax over two degrees, divided by 2 and by
    // Pmax at 25 °C, gives percent per degree. The fitted coefficient must bring this to -0.32
    // within 1e-9.
    const double cool = ModuleFigures(m, {1000, 24}).Diode.Pmax, warm = ModuleFigures(m, {1000, 26}).Diode.Pmax;
    EXPECT_NEAR((warm - cool) / (2 * ModuleFigures(m, {1000, 25}).Diode.Pmax) * 100, -0.32, 1e-9);
    EXPECT_NEAR(ModuleFigures(m, {1000, 25}).Diode.Isc, 2.62, 1e-12);
}

TEST(PanFile, RefusesHostileAndForeignFilesSayingWhy)
{
    const std::string text = Fixture("mono60.PAN");
    struct TCase {
        const char* what;
        // A std::string, not a pointer, because the binary case holds NUL bytes and needs its
        // length given.
        std::string bytes;
        const char* message;
    };
    const TCase cases[]{
        {"a key twice", Replace(text, "  Voc=39.35\n", "  Voc=39.35\n  Isc=9.2\n"),
         "line 28: the key \"Isc\" is given twice (also line 26)"},
        {"not a number", Replace(text, "Voc=39.35", "Voc=39,35"), "line 27: Voc must be a number, not \"39,35\""},
        {"a block never closed", Replace(text, "  End of PVObject pvCommercial\n", ""),
         "line 5: the block \"PVObject_Commercial\" is never closed (no \"End of\" line before line 18)"},
        {"the file ends inside a block", Replace(text, "End of PVObject pvModule\n", ""),
         "line 1: the block \"PVObject_\" is never closed (the file ends first)"},
        {"a wrong end", Replace(text, "    End of TCubicProfile", "    End of Remarks"),
         "\"End of Remarks\" does not close the block \"IAMProfile\""},
        {"a missing key", Replace(text, "  Gamma=1.016\n", ""), "the .PAN file lacks Gamma (diode ideality factor)"},
        {"no cells", Replace(text, "NCelS=60", "NCelS=0"), "NCelS must be a whole number from 1"},
        {"a side of no length", Replace(text, "Width=0.992", "Width=0"),
         "line 11: Width must be a module's side in metres (above 0, at most 100), not \"0\""},
        {"a side in millimetres", Replace(text, "Height=1.650", "Height=1650"), "line 12: Height must be"},
        {"10 MB", text + std::string(10 << 20, 'x'), "10486740 bytes: far more than a .PAN file holds"},
        {"an old binary file", std::string("\x0f\x00\x00\x00PVsyst module\x01\x02", 20), "an old binary .PAN (PVsyst before 6.8)"},
        {"an inverter", "PVObject_=pvGInverter\n  Version=6.81\nEnd of PVObject pvGInverter\n",
         "a PVsyst \"pvGInverter\" file, not a module's .PAN"},
        {"a JSON module", "{\"IL_ref\": 6}", "not a .PAN file: it does not begin with \"PVObject_=pvModule\""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THAT([&] { ReadPan(c.bytes, "m.PAN"); }, ::testing::ThrowsMessage<EModuleDescriptionError>(HasSubstr(c.message)));
    }
    // Without one side the area is not known.
    EXPECT_TRUE(std::isnan(ReadPan(Replace(text, "    Height=1.650\n", ""), "m.PAN").Description.Parameters.Area));
    // Keys it does not know, in any block, are passed over.
    EXPECT_NO_THROW(ReadPan(Replace(text, "  VMaxIEC=1000\n", "  VMaxIEC=1000\n  SomethingNew=whatever\n"), "m.PAN"));
}

// Recognition is looser than reading: the old binary form counts as a .PAN here, although ReadPan
// refuses it with a message of its own. Leading blanks and line ends are passed over, while plain
// key=value text is not enough.
TEST(PanFile, IsKnownByItsContent)
{
    EXPECT_TRUE(LooksLikePan(Fixture("mono60.PAN")));
    EXPECT_TRUE(LooksLikePan("\r\n  PVObject_=pvModule\r\n"));
    EXPECT_TRUE(LooksLikePan(std::string("\x0f\x00\x01", 3)));
    EXPECT_FALSE(LooksLikePan("{\"IL_ref\": 6}"));
    EXPECT_FALSE(LooksLikePan("IL_ref=6\nI0_ref=1e-9\n"));
}

}  // namespace

namespace {

// The JSON description of a PVsyst module names its model and reads back to
// the same doubles.
TEST(PvsystDescription, JsonReadsBackToTheSameNumbers)
{
    // The two files cover both cases: a muGamma that was given and one that was fitted, and a
    // recombination term of zero and of 0.36.
    for (const char* file : {"mono60.PAN", "cdte264.PAN"}) {
        SCOPED_TRACE(file);
        const TPanModule pan = ReadPan(Fixture(file), file);
        const TJson json = ModuleDescriptionJson(pan.Description);
        EXPECT_EQ(json.at("model"), "pvsyst");
        // a_ref must be absent, since BuildModule refuses it in a description whose model is
        // pvsyst.
        EXPECT_FALSE(json.contains("a_ref"));
        const TModuleDescription back = BuildModule(ReadModuleFields(json.dump(), "m.json"));
        const TModuleParameters &a = pan.Description.Parameters, &b = back.Parameters;
        EXPECT_EQ(back.Name, pan.Description.Name);
        EXPECT_EQ(b.Model, TModuleModel::Pvsyst);
        // Exact equality, so digits lost in writing or reading fail the test. The first element
        // spells out std::pair to fix the list's type; the other braces convert to it.
        for (auto [x, y] : {std::pair{a.IL_ref, b.IL_ref}, {a.I0_ref, b.I0_ref}, {a.Rs, b.Rs}, {a.Rsh_ref, b.Rsh_ref},
                            {a.AlphaIsc, b.AlphaIsc}, {a.EgRef, b.EgRef}, {a.Pvsyst.GammaRef, b.Pvsyst.GammaRef},
                            {a.Pvsyst.MuGamma, b.Pvsyst.MuGamma}, {a.Pvsyst.RshZero, b.Pvsyst.RshZero},
                            {a.Pvsyst.RshExp, b.Pvsyst.RshExp}, {a.Pvsyst.D2MuTau, b.Pvsyst.D2MuTau},
                            {a.Pvsyst.Vbi, b.Pvsyst.Vbi}})
            EXPECT_EQ(x, y);
        EXPECT_EQ(b.Ns, a.Ns);
        // Away from the reference conditions the temperature and shunt terms count as well, so
        // equal power here shows that they work alike in both copies.
        EXPECT_EQ(ModuleFigures(a, {800, 50}).Diode.Pmax, ModuleFigures(b, {800, 50}).Diode.Pmax);
    }
}

TEST(PvsystDescription, KeepsEachModelsKeysApart)
{
    struct TCase {
        const char* text;
        const char* message;
    };
    // The first text names no model and is held to the De Soto keys, so gamma_ref is refused even
    // though a_ref is there. The second is the reverse under model=pvsyst, and the last shows that
    // Rsh_0 has no silent default.
    const TCase cases[]{
        {"IL_ref=6\nI0_ref=1e-9\nRs=0.5\nRsh_ref=300\nalpha_sc=0.001\na_ref=1.6\ngamma_ref=1.05\n",
         "gamma_ref belongs to the PVsyst model"},
        {"model=pvsyst\nIL_ref=6\nI0_ref=1e-9\nRs=0.5\nRsh_ref=300\nalpha_sc=0.001\ngamma_ref=1.05\nRsh_0=1000\n"
         "a_ref=1.6\n",
         "a_ref belongs to the De Soto model"},
        {"model=sapm\n", "model must be \"desoto\" or \"pvsyst\", not \"sapm\""},
        {"model=pvsyst\nIL_ref=6\nI0_ref=1e-9\nRs=0.5\nRsh_ref=300\nalpha_sc=0.001\ngamma_ref=1.05\n",
         "lacks Rsh_0"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_THAT([&] { BuildModule(ReadModuleFields(c.text, "m.txt")); },
                    ::testing::ThrowsMessage<EModuleDescriptionError>(HasSubstr(c.message)));
    }
}

}  // namespace
