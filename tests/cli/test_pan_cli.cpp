#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <QJsonDocument>
#include <QJsonObject>

#include "tests/cli/cli_run.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string Fixture() { return ReadFile(std::string(ORISELLE_PAN_FIXTURES) + "/mono60.PAN"); }

std::string WriteTemp(const std::string& name, const std::string& bytes)
{
    const std::string path = (TempFolder() / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Known by its content under any name; its JSON description gives the same
// figures; an old binary file is refused saying so.
TEST(PanCli, ModuleFromAPanFileByItsContent)
{
    const std::string pan = WriteTemp("module.txt", Fixture());
    const TRun run = RunTool({"--module", pan, "--irradiance", "800", "--cell-temperature", "50"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_THAT(run.Out, HasSubstr("Voc\t"));
    const TRun reference = RunTool({"--module", pan});
    EXPECT_THAT(reference.Out, HasSubstr("Isc\t9.113"));

    const std::string json = (TempFolder() / "module.json").string();
    ASSERT_EQ(RunTool({"--module", pan, "--write-module", json}).Exit, 0);
    EXPECT_THAT(ReadFile(json), HasSubstr("\"model\": \"pvsyst\""));
    // The same figures; the .PAN's own Imp and Vmp are only in the file.
    EXPECT_THAT(run.Out, StartsWith(RunTool({"--module", json, "--irradiance", "800", "--cell-temperature", "50"}).Out));

    const std::string binary = WriteTemp("old.PAN", std::string("\x0f\x00\x00\x00PVsyst\x01", 11));
    const TRun old = RunTool({"--module", binary});
    EXPECT_NE(old.Exit, 0);
    EXPECT_THAT(old.Err, HasSubstr("old binary .PAN (PVsyst before 6.8)"));
}

// The model's maximum-power point at 1000 W/m² and 25 °C beside the file's
// Imp and Vmp (8.488 A, 31.81 V), whatever the condition asked for.
TEST(PanCli, TheModelsMaximumPowerBesideTheFiles)
{
    const std::string pan = WriteTemp("mpp.PAN", Fixture());
    const TRun json = RunTool({"module", pan, "--json"});
    ASSERT_EQ(json.Exit, 0) << json.Err;
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(json.Out)).object();
    const QJsonObject power = object["pan_maximum_power"].toObject();
    EXPECT_EQ(power["file"]["Imp"].toDouble(), 8.488);
    EXPECT_EQ(power["file"]["Vmp"].toDouble(), 31.81);
    EXPECT_EQ(power["file"]["Pmp"].toDouble(), 8.488 * 31.81);
    // At the reference condition the model's point is the figures' own.
    EXPECT_EQ(power["model"]["Pmp"].toDouble(), object["figures"]["Pmax"]["value"].toDouble());
    EXPECT_EQ(power["model"]["Vmp"].toDouble(), object["figures"]["Vmp"]["value"].toDouble());
    EXPECT_EQ(power["relative_difference"]["Imp"].toDouble(),
              power["model"]["Imp"].toDouble() / 8.488 - 1);

    const TRun hot = RunTool({"module", pan, "--irradiance", "500", "--cell-temperature", "60", "--json"});
    const QJsonObject hotPower =
        QJsonDocument::fromJson(QByteArray::fromStdString(hot.Out)).object()["pan_maximum_power"].toObject();
    EXPECT_EQ(hotPower, power);

    const std::vector<std::string> lines = Lines(RunTool({"module", pan, "--decimal", ","}).Out);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[9], "At 1000 W/m2, 25 C\tfile\tmodel\tdifference");
    EXPECT_THAT(lines[11], StartsWith("Vmp\t31,81\t"));
    EXPECT_THAT(lines[12], StartsWith("Imp\t8,488\t"));
    // A module that is not a .PAN has none of it.
    const std::string described = (TempFolder() / "mpp.json").string();
    ASSERT_EQ(RunTool({"module", pan, "--write-module", described}).Exit, 0);
    EXPECT_EQ(Lines(RunTool({"module", described}).Out).size(), 9u);
}

// An array description names its .PAN module from its own folder, wherever
// the tool runs; the module's bypass diodes give the substrings.
TEST(PanCli, ArrayOfAPanModuleFromTheDescriptionsFolder)
{
    std::filesystem::create_directories(TempFolder() / "array");
    WriteTemp("array/mono60.PAN", Fixture());
    const std::string description =
        WriteTemp("array/a.json", R"({"module": "mono60.PAN", "Tc": 45,
                                      "modules": [{"string": 1, "module": 1, "cells": [{"cell": 6, "G": 200}]}]})");
    const TRun run = RunTool({"array", description});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_THAT(run.Out, HasSubstr("Hot spot\tstring 1 module 1 cell 6"));
    EXPECT_THAT(run.Out, HasSubstr("Knee\t"));  // the shaded cell's substring is bypassed below its knee

    // A thin-film module with the recombination loss: without breakdown,
    // its unshaded cells in one substring are the module, to the bit.
    WriteTemp("array/cdte264.PAN", ReadFile(std::string(ORISELLE_PAN_FIXTURES) + "/cdte264.PAN"));
    const TRun thin = RunTool({"array", "--json", WriteTemp("array/thin.json", R"({"module": "cdte264.PAN",
                                                                               "breakdown": {"a": 0}})")});
    ASSERT_EQ(thin.Exit, 0) << thin.Err;
    const TRun module = RunTool({"module", (TempFolder() / "array/cdte264.PAN").string(), "--json"});
    const auto pmax = [](const std::string& json) {
        const auto at = json.find("\"Pmax\"");
        return at == std::string::npos ? std::string() : json.substr(at, json.find_first_of(",}", at) - at);
    };
    ASSERT_FALSE(pmax(thin.Out).empty()) << thin.Out;
    EXPECT_THAT(module.Out, HasSubstr(pmax(thin.Out).substr(std::string("\"Pmax\": ").size())));
}

}  // namespace
