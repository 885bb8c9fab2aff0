// Datasheet files through RunDatasheets: both layouts, one output row per
// module in input order, parameters, residuals and whether the model is
// exact or the nearest, and a failing row's error in its own row while the
// others go on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "cli/csv.h"
#include "tests/cli/cli_run.h"
#include "cli/datasheet_run.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

struct TDatasheetRun {
    std::size_t Failed;
    std::vector<TCsvRecord> Rows;  // the header first
};

TDatasheetRun RunOn(const std::string& input, char separator = '.')
{
    std::istringstream in(input);
    std::ostringstream out;
    TDatasheetRun run;
    run.Failed = RunDatasheets(in, out, separator, nullptr);
    std::istringstream written(out.str());
    run.Rows = ReadCsv(written, CsvDelimiter(separator));
    return run;
}

std::string Column(const TDatasheetRun& run, std::size_t row, const std::string& name)
{
    const auto& header = run.Rows.at(0).Fields;
    const auto at = static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
    return run.Rows.at(row).Fields.at(at);
}

const char* const LibraryHeader =
    "Name,BIPV,Date,T_NOCT,A_c,N_s,I_sc_ref,V_oc_ref,I_mp_ref,V_mp_ref,alpha_sc,beta_oc,a_ref,I_L_ref,I_o_ref,R_s,"
    "R_sh_ref,Adjust,gamma_r,Version,PTC,Technology\n"
    "Units,,,C,m2,,A,V,A,V,A/K,V/K,V,A,A,Ohm,Ohm,%,%/K,,,\n"
    "[0],,,cec_t_noct,cec_area,cec_n_s,cec_i_sc_ref,cec_v_oc_ref,cec_i_mp_ref,cec_v_mp_ref,cec_alpha_sc,"
    "cec_beta_oc,cec_a_ref,cec_i_l_ref,cec_i_o_ref,cec_r_s,cec_r_sh_ref,cec_adjust,cec_gamma_r,,,cec_material\n";

TEST(DatasheetCli, LibraryLayoutRowByRowInOrder)
{
    const TDatasheetRun run = RunOn(std::string(LibraryHeader) +
                         "1Soltech 1STH-215-P,N,10/7/2010,47.4,1.567,60,7.84,36.3,7.35,29,0.007997,-0.13104,1.6413,"
                         "7.843,1.936E-09,0.359,839.4,16.5,-0.495,MM107,189.4,Multi-c-Si\n"
                         "Green Power ET-P660225,N,6/9/2010,45.6,1.627,60,8.1,36.3,7.75,29,0.005265,-0.12342,1.5103,"
                         "8.199,2.989E-10,0.376,100000,6.3,-0.446,MM107,202.8,Multi-c-Si\n"
                         "First Solar FS-385,N,7/6/2011,44.9,0.72,77,1.98,61,1.76,48.5,0.000022,-0.10455,1.8069,"
                         "2.003,3.95E-15,3.766,318.39,-5.5,-0.225,MM107,80.8,CdTe\n"
                         // A decimal comma under the comma delimiter.
                         "Split,N,7/6/2011,44.9,0.72,77,1.98,61,1.76,48.5,0.000022,-0.10455,1.8069,"
                         "2.003,3.95E-15,3.766,318.39,-5.5,-0,225,MM107,80.8,CdTe\n");
    ASSERT_EQ(run.Rows.size(), 5u);  // header and four modules: no units or name row
    EXPECT_EQ(run.Failed, 1u);
    EXPECT_EQ(Column(run, 1, "Name"), "1Soltech 1STH-215-P");
    EXPECT_EQ(Column(run, 1, "gamma_pmp"), "-0.495");
    EXPECT_THAT(Column(run, 1, "Adjust"), StartsWith("96."));
    EXPECT_LE(std::stod(Column(run, 1, "residual_Vmp")), 1e-9);
    EXPECT_EQ(Column(run, 1, "model"), "exact");
    EXPECT_EQ(Column(run, 1, "missed"), "");
    EXPECT_EQ(Column(run, 1, "error"), "");
    // The second needs a negative shunt for βVoc: the nearest model, with
    // what it misses in its own column and the values in the warning.
    EXPECT_EQ(Column(run, 2, "Name"), "Green Power ET-P660225");
    EXPECT_EQ(Column(run, 2, "Rsh_ref"), "inf");
    EXPECT_EQ(Column(run, 2, "model"), "nearest");
    EXPECT_EQ(Column(run, 2, "missed"), "beta_voc gamma_pmp");
    EXPECT_THAT(Column(run, 2, "warning"), StartsWith("βVoc -0.12342 V/K asked, the nearest model gives -0.07"));
    EXPECT_LE(std::fabs(std::stod(Column(run, 2, "residual_Imp"))), 1e-9);
    EXPECT_EQ(Column(run, 2, "error"), "");
    EXPECT_EQ(Column(run, 3, "EgRef"), "1.475");  // CdTe
    EXPECT_EQ(Column(run, 3, "error"), "");
    EXPECT_EQ(Column(run, 4, "IL_ref"), "");
    EXPECT_THAT(Column(run, 4, "error"), StartsWith("line 7: the row has 23 fields where the header has 22: \",\" is "
                                                    "probably a decimal separator"));
}

TEST(DatasheetCli, PlainNamesBadFieldsAndADecimalComma)
{
    const TDatasheetRun run = RunOn(
        "Name;Ns;Isc;Voc;Imp;Vmp;alpha_sc;beta_voc\n"
        "ok;60;9,43;38,3;8,71;31,0;0,06 %/K;-0,36 %/K\n"
        "letters;60;9,43;38,3;8,71;31,0;abc;-0,36 %/K\n"
        "Imp high;60;9,43;38,3;9,71;31,0;0,06 %/K;-0,36 %/K\n"
        "ten cells;10;9,43;38,3;8,71;31,0;0,06 %/K;-0,36 %/K\n",
        ',');
    ASSERT_EQ(run.Rows.size(), 5u);
    EXPECT_EQ(run.Failed, 2u);
    EXPECT_EQ(Column(run, 1, "error"), "");
    EXPECT_EQ(Column(run, 1, "alpha_sc"), "0,06 %/K");
    std::string alpha = Column(run, 1, "alpha_sc_A_per_K");
    std::replace(alpha.begin(), alpha.end(), ',', '.');
    EXPECT_NEAR(std::stod(alpha), 0.06 / 100 * 9.43, 1e-17);
    EXPECT_EQ(Column(run, 2, "error"), "line 3: alpha_sc: \"abc\" is not a number.");
    EXPECT_EQ(Column(run, 3, "error"), "line 4: Imp 9.71 A must be below Isc 9.43 A.");
    EXPECT_THAT(Column(run, 4, "warning"), HasSubstr("check Ns"));
    EXPECT_EQ(Column(run, 4, "error"), "");
}

TEST(DatasheetCli, HeaderWithoutARequiredColumnStopsTheRun)
{
    std::istringstream in("Name,Ns,Isc,Voc,Imp,alpha_sc,beta_voc\n");
    std::ostringstream out;
    try {
        RunDatasheets(in, out, '.', nullptr);
        ADD_FAILURE() << "ran";
    } catch (const std::exception& e) {
        EXPECT_THAT(e.what(), HasSubstr("line 1: the header has no column Vmp"));
    }
}

TEST(DatasheetCli, TheToolExitsWithOneWhenARowHasNoModel)
{
    const TRun run = RunTool({"--datasheet", "-"}, "Ns,Isc,Voc,Imp,Vmp,alpha_sc,beta_voc\n"
                                                     "60,9.43,38.3,8.71,31.0,0.005658,-0.13788\n"
                                                     "60,9.43,38.3,9.71,31.0,0.005658,-0.13788\n");
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(Lines(run.Out).size(), 3u);
    EXPECT_EQ(run.Err, "oriselle-cli: 1 row without a model; see the error column\n");
    EXPECT_EQ(RunTool({"--datasheet", "-", "--json"}).Exit, 2);
    // A nearest model is a model: a warning, not a failure.
    const TRun nearest = RunTool({"--datasheet", "-"}, "Ns,Isc,Voc,Imp,Vmp,alpha_sc,beta_voc\n"
                                                        "60,8.1,36.3,7.75,29,0.005265,-0.12342\n");
    EXPECT_EQ(nearest.Exit, 0) << nearest.Err;
    EXPECT_EQ(nearest.Err, "");
}

}  // namespace
