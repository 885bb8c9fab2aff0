#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/cli/cli_run.h"

namespace {

using ::testing::HasSubstr;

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
    EXPECT_EQ(RunTool({"--module", json, "--irradiance", "800", "--cell-temperature", "50"}).Out, run.Out);

    const std::string binary = WriteTemp("old.PAN", std::string("\x0f\x00\x00\x00PVsyst\x01", 11));
    const TRun old = RunTool({"--module", binary});
    EXPECT_NE(old.Exit, 0);
    EXPECT_THAT(old.Err, HasSubstr("old binary .PAN (PVsyst before 6.8)"));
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
