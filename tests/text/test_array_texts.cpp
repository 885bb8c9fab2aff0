// The array description: what it builds, and every refusal naming its JSON
// path before anything is solved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "core/module.h"
#include "text/array_texts.h"
#include "text/json_text.h"
#include "text/module_file.h"
#include "text/pan_text.h"

namespace {

// A bare member without outer braces, so that it can be spliced into any description. Ns is 6, so
// a valid layout's substrings must add up to 6.
const std::string Module = R"("module": {"IL_ref": 9.0, "I0_ref": 5e-11, "Rs": 0.24, "Rsh_ref": 360, "a_ref": 1.65,
                                  "alpha_sc": 0.0045, "Ns": 6})";

// The members must not be empty: the comma before them would leave invalid JSON.
std::string Description(const std::string& members) { return "{" + Module + ", " + members + "}"; }

// Conditions are given at three levels, array, module and cell, and the innermost one given wins
// for G and Tc separately. The expected values go through TranslateToCondition too, so this checks
// which condition reaches which cell, not the translation itself.
TEST(ArrayDescriptionText, CellsAtTheirOwnConditions)
{
    const TArrayDescription d = ReadArrayDescription(
        Description(R"("layout": {"substrings": [2, 4], "modules_per_string": 2, "strings": 2}, "G": 800, "Tc": 30,
                       "bypass": {"I0": 1e-7, "n": 1.2},
                       "modules": [{"string": 2, "module": 1, "G": 500, "cells": [{"cell": 3, "G": 100, "Tc": 60}]},
                                   {"string": 1, "module": 2, "Tc": 50}])"),
        "test");
    // 2 strings of 2 modules of 2 + 4 cells. This is an ASSERT because the cases below index up to
    // 23.
    ASSERT_EQ(d.Cells.size(), 24u);
    EXPECT_EQ(d.Bypass.Kind, TBypassKind::Diode);
    // One cell's share of the module: the cells are in series, so Rs, Rsh and a are divided by Ns,
    // giving 0.04, 60 and 0.275, while the currents and their temperature coefficient stay whole.
    TModuleParameters cell{9.0, 5e-11, 0.24 / 6, 360.0 / 6, 1.65 / 6, 0.0045};
    struct TCase {
        std::size_t index;
        TOperatingCondition condition;
    };
    // Cells are stored string by string, then module by module, so the index is ((string - 1) * 2
    // + module - 1) * 6 + cell - 1. String 2, module 1, cell 3 gives (2 + 0) * 6 + 2 = 14. The
    // description lists string 2 first, which must not affect this order.
    const TCase cases[] = {
        {0, {800, 30}},    // string 1, module 1: the array's condition
        {6, {800, 50}},    // string 1, module 2: its own temperature
        {13, {500, 30}},   // string 2, module 1, cell 2: the module's irradiance
        {14, {100, 60}},   // string 2, module 1, cell 3: its own
        {23, {800, 30}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.index);
        const TDiodeParameters expected = TranslateToCondition(cell, c.condition);
        EXPECT_DOUBLE_EQ(d.Cells[c.index].IL, expected.IL);
        EXPECT_DOUBLE_EQ(d.Cells[c.index].I0, expected.I0);
        EXPECT_DOUBLE_EQ(d.Cells[c.index].Rsh, expected.Rsh);
        EXPECT_DOUBLE_EQ(d.Cells[c.index].a, expected.a);
        EXPECT_DOUBLE_EQ(d.Cells[c.index].Rs, expected.Rs);
    }
}

TEST(ArrayDescriptionText, RefusedByPath)
{
    // Valid for Ns 6, so that the cases using it are refused for their other member.
    const std::string layout = R"("layout": {"substrings": [3, 3]})";
    struct TCase {
        std::string text;
        std::string path;
    };
    // Positions in a path count from 0, while string, module and cell numbers count from 1: cell 7
    // of a 6-cell module is refused at modules[0].cells[0].cell. A bad element is reported before
    // the sum, so [3, -3] names substrings[1], but [3, 4] names the whole list. Both temperatures
    // refused, -300 and -274, lie below absolute zero at -273.15.
    const TCase cases[] = {
        {"[1, 2]", "(document)"},
        {"{", "(document)"},
        {Description(R"("G": 1000)"), "layout"},
        {"{" + layout + "}", "module"},
        {Description(layout + R"(, "sun": 1)"), "sun"},
        {Description(R"("layout": {"substrings": [3, -3]})"), "layout.substrings[1]"},
        {Description(R"("layout": {"substrings": [3, 2.5]})"), "layout.substrings[1]"},
        {Description(R"("layout": {"substrings": []})"), "layout.substrings"},
        {Description(R"("layout": {"substrings": [3, 4]})"), "layout.substrings"},  // 7 cells, Ns 6
        {Description(R"("layout": {"substrings": [3, 3], "strings": 0})"), "layout.strings"},
        {Description(R"("layout": {"substrings": [3, 3], "modules_per_string": -2})"), "layout.modules_per_string"},
        {Description(layout + R"(, "breakdown": {"Vbr": 0})"), "breakdown.Vbr"},
        {Description(layout + R"(, "breakdown": {"Vbr": 2})"), "breakdown.Vbr"},
        {Description(layout + R"(, "breakdown": {"m": "high"})"), "breakdown.m"},
        {Description(layout + R"(, "breakdown": {"a": 1e999})"), "(document)"},  // refused by the parser
        {Description(layout + R"(, "bypass": {"forward_voltage": 0.3})"), "bypass.forward_voltage"},
        {Description(layout + R"(, "bypass": {"I0": -1, "n": 1})"), "bypass.I0"},
        {Description(layout + R"(, "bypass": {"I0": 1e-7})"), "bypass.n"},
        {Description(layout + R"(, "G": -5)"), "G"},
        {Description(layout + R"(, "Tc": -300)"), "Tc"},
        {Description(layout + R"(, "modules": [{"string": 2, "module": 1}])"), "modules[0].string"},
        {Description(layout + R"(, "modules": [{"string": 1, "module": 1, "G": -1}])"), "modules[0].G"},
        {Description(layout + R"(, "modules": [{"string": 1, "module": 1, "cells": [{"cell": 7}]}])"),
         "modules[0].cells[0].cell"},
        {Description(layout + R"(, "modules": [{"string": 1, "module": 1, "cells": [{"cell": 2, "G": null}]}])"),
         "modules[0].cells[0].G"},
        {Description(layout + R"(, "modules": [{"string": 1, "module": 1, "cells": [{"cell": 2, "Tc": -274}]}])"),
         "modules[0].cells[0].Tc"},
    };
    // An accepted text is recorded as a failure and the loop goes on, so one run reports every
    // case that is wrongly read.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ReadArrayDescription(c.text, "'a.json'");
            ADD_FAILURE() << "accepted";
        } catch (const EArrayDescriptionError& e) {
            EXPECT_EQ(e.Path, c.path) << e.what();
            // Searching backwards from position 0 can match only at the start, so this requires
            // the message to begin with the source name and the path.
            EXPECT_EQ(std::string(e.what()).rfind("'a.json': " + c.path, 0), 0u) << e.what();
        }
    }
}

TEST(ArrayDescriptionText, ModuleParametersNamedByPath)
{
    // Written out in full because the shared Module has a valid I0_ref. The negative value is
    // well-formed JSON, so the refusal has to come from the parameter check, not the parser.
    const std::string text = R"({"module": {"IL_ref": 9.0, "I0_ref": -5e-11, "Rs": 0.24, "Rsh_ref": 360, "a_ref": 1.65,
                                 "alpha_sc": 0.0045, "Ns": 6}, "layout": {"substrings": [6]}})";
    try {
        ReadArrayDescription(text, "'a.json'");
        FAIL() << "accepted";
    } catch (const EArrayDescriptionError& e) {
        EXPECT_NE(std::string(e.what()).find("I0_ref"), std::string::npos) << e.what();
    }
}

// A module named by its file's path, from the description's folder: a .PAN
// file gives the cells its JSON description gives inline, and its bypass
// diodes the substrings.
TEST(ArrayDescriptionText, ModuleFileFromTheDescriptionsFolder)
{
    const std::string folder = ORISELLE_PAN_FIXTURES;
    // Shared by both descriptions, so that only the source of the module differs. All cells are at
    // 50 degrees, and cell 7 alone has its irradiance lowered to 300.
    const std::string conditions = R"("Tc": 50, "modules": [{"string": 1, "module": 1, "cells": [{"cell": 7, "G": 300}]}])";
    const TArrayDescription fromFile = ReadArrayDescription(R"({"module": "mono60.PAN", )" + conditions + "}", "t", folder);
    ASSERT_EQ(fromFile.Layout.Substrings, (std::vector<int>{20, 20, 20}));  // NDiode 3, 60 cells

    std::istringstream none;
    const TModuleFile pan = OpenModuleFile(folder + "/mono60.PAN", none);
    // The parameters go out as JSON text and are read back. The comparisons below are exact, so
    // the text must carry each double without loss.
    const std::string inlineModule = JsonText(ModuleDescriptionJson(pan.Pan->Description));
    const TArrayDescription fromJson = ReadArrayDescription(
        R"({"module": )" + inlineModule + R"(, "layout": {"substrings": [20, 20, 20]}, )" + conditions + "}", "t");
    ASSERT_EQ(fromFile.Cells.size(), fromJson.Cells.size());
    for (std::size_t i = 0; i < fromFile.Cells.size(); ++i) {
        EXPECT_EQ(fromFile.Cells[i].IL, fromJson.Cells[i].IL) << i;
        EXPECT_EQ(fromFile.Cells[i].I0, fromJson.Cells[i].I0) << i;
        EXPECT_EQ(fromFile.Cells[i].Rsh, fromJson.Cells[i].Rsh) << i;
        EXPECT_EQ(fromFile.Cells[i].a, fromJson.Cells[i].a) << i;
    }
    // Each cell at its own condition through the PVsyst translation.
    const TDiodeParameters shaded =
        TranslateToCondition(CellOfModule(pan.Pan->Description.Parameters), TOperatingCondition{300, 50});
    // Cell 7 is index 6. Its neighbour at index 5 keeps the array's irradiance, so its
    // photocurrent must differ; otherwise the shading would have spread.
    EXPECT_EQ(fromFile.Cells[6].IL, shaded.IL);
    EXPECT_EQ(fromFile.Cells[6].Rsh, shaded.Rsh);
    EXPECT_NE(fromFile.Cells[5].IL, shaded.IL);

    // An absolute path is taken as written.
    EXPECT_EQ(ReadArrayDescription(R"({"module": ")" + folder + R"(/mono60.PAN"})", "t", "/nowhere").Cells.size(),
              60u);
}

// Module files that are absent, unreadable as a module or at odds with the layout. Each refusal
// must give the exact path and mention the detail that tells the user what is wrong.
TEST(ArrayDescriptionText, ModuleFileRefusedByName)
{
    // The process id keeps test processes running at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("oriselle-array-module-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "sub");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // anything reads it. A name with sub/ needs that folder to exist already.
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
    };
    std::string pan;
    {
        std::ifstream in(std::string(ORISELLE_PAN_FIXTURES) + "/mono60.PAN", std::ios::binary);
        pan.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string sevenDiodes = pan;
    // Replaces eight characters with eight, leaving the rest of the file as it was. The fixture
    // must contain NDiode=3: if find fails, replace throws. 60 cells do not divide evenly by 7, so
    // no default layout can be derived.
    sevenDiodes.replace(sevenDiodes.find("NDiode=3"), 8, "NDiode=7");
    write("seven.PAN", sevenDiodes);
    write("notamodule.txt", "colour=blue\n");
    write("sub/m.json", R"({"IL_ref": 9.0, "I0_ref": 5e-11, "Rs": 0.24, "Rsh_ref": 360, "a_ref": 1.65, "Ns": 6, "alpha_sc": 0})");
    // Lacks a_ref and alpha_sc; the refusal must name the file.
    write("sub/lacking.json", R"({"IL_ref": 9.0, "I0_ref": 5e-11, "Rs": 0.24, "Rsh_ref": 360, "Ns": 6})");
    struct TCase {
        std::string text, path, says;
    };
    // Here path must match exactly, while says need only occur somewhere in the message. For
    // seven.PAN the path depends on the description: layout when it is absent, layout.substrings
    // when it is there without them. The substrings [30, 31] add up to 61, one more than the
    // module's 60 cells.
    const TCase cases[] = {
        {R"({"module": "missing.PAN"})", "module", "missing.PAN"},
        {R"({"module": "sub"})", "module", "directory"},
        {R"({"module": "notamodule.txt"})", "module", "colour"},
        {R"({"module": ""})", "module", "path"},
        {R"({"module": 60})", "module", "path"},
        {R"({"module": "seven.PAN"})", "layout", "NDiode"},  // 60 cells over 7 diodes
        {R"({"module": "seven.PAN", "layout": {"strings": 2}})", "layout.substrings", "NDiode"},
        {R"({"module": "mono60.PAN", "layout": {"substrings": [30, 31]}})", "layout.substrings", "Ns = 60"},
        {R"({"module": "m.json", "layout": {"substrings": [6]}})", "module", "m.json"},  // not from the working folder
        {R"({"module": "sub/m.json"})", "layout", "missing"},  // a description names no bypass diodes
        {R"({"cell": "sub/m.json", "layout": {"substrings": [6]}})", "cell.Ns", "one cell"},
        {R"({"module": "sub/lacking.json", "layout": {"substrings": [6]}})", "module", "lacking.json"},
    };
    // Needed before the loop: without this copy the [30, 31] case would be refused at module,
    // never reaching its layout.
    write("mono60.PAN", pan);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ReadArrayDescription(c.text, "'a.json'", folder);
            ADD_FAILURE() << "accepted";
        } catch (const EArrayDescriptionError& e) {
            EXPECT_EQ(e.Path, c.path) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // The same module file, from its folder, is read.
    EXPECT_EQ(ReadArrayDescription(R"({"module": "sub/m.json", "layout": {"substrings": [6]}})", "t", folder).Cells.size(),
              6u);
    // The expectations above do not return from the test, so the folder is removed after a failed
    // case too.
    std::filesystem::remove_all(folder);
}

}  // namespace
