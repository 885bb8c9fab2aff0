// FitDatasheet: published fits reproduced, implausible cells warned about,
// datasheets without a solution refused with the values at fault named, bad
// values refused per field; and the reading of datasheet tables.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fit/datasheet.h"
#include "fit/datasheet_table.h"

using ::testing::HasSubstr;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// A 60-cell crystalline module whose fit is published with five or six
// significant digits.
TDatasheet PublishedModule()
{
    TDatasheet d;
    d.Vmp = 31.0;
    d.Imp = 8.71;
    d.Voc = 38.3;
    d.Isc = 9.43;
    d.AlphaIsc = 0.005658;
    d.BetaVoc = -0.13788;
    d.Ns = 60;
    return d;
}

// |x − printed| within half a unit in the printed value's last digit.
void ExpectPrinted(double x, double printed, int significantDigits, const char* name)
{
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(printed))) - (significantDigits - 1));
    EXPECT_LE(std::fabs(x - printed), 0.5 * unit) << name << " = " << x << ", published " << printed;
}

// The published fit stopped at its solver's tolerance: its values agree
// with the exact solution of the same five conditions to five significant
// digits, and with each other within the published check's rtol 1e-4. The
// exact solution itself, from a 40-digit solve of the conditions with the
// same doubles as input, is matched to 1e-9.
TEST(FitDatasheet, ReproducesThePublishedFit)
{
    const TDatasheetFit fit = FitDatasheet(PublishedModule());
    struct TValue {
        const char* Name;
        double Fitted, Published, Exact;
    };
    const TValue values[] = {
        {"IL_ref", fit.IL_ref, 9.45232, 9.452324486734852},
        {"I0_ref", fit.I0_ref, 3.22460e-10, 3.224634950818558e-10},
        {"Rs", fit.Rs, 0.297814, 0.29781472442770389},
        {"Rsh_ref", fit.Rsh_ref, 125.798, 125.79877338614893},
        {"a_ref", fit.a_ref, 1.59128, 1.5912880678822159},
    };
    for (const TValue& v : values) {
        SCOPED_TRACE(v.Name);
        ExpectPrinted(v.Fitted, v.Published, 5, v.Name);
        EXPECT_NEAR(v.Fitted, v.Published, 1e-4 * v.Published);
        EXPECT_NEAR(v.Fitted, v.Exact, 1e-9 * v.Exact);
    }
    EXPECT_EQ(fit.Adjust, 0);
    EXPECT_LE(fit.Residuals.Worst(), DatasheetTolerance);
    EXPECT_TRUE(fit.Warnings.empty());
    EXPECT_NEAR(fit.n, 1.0323, 1e-4);
}

TEST(FitDatasheet, TenCellsForThirtyEightVoltsIsFittedWithAWarningAboutNs)
{
    TDatasheet d = PublishedModule();
    d.Ns = 10;
    const TDatasheetFit fit = FitDatasheet(d);
    EXPECT_LE(fit.Residuals.Worst(), DatasheetTolerance);
    EXPECT_NEAR(fit.a_ref, 1.59128, 1e-5);  // Ns does not enter the conditions
    EXPECT_NEAR(fit.n, 6.19, 0.01);
    ASSERT_EQ(fit.Warnings.size(), 1u);
    EXPECT_THAT(fit.Warnings[0], HasSubstr("check Ns"));
    EXPECT_THAT(fit.Warnings[0], HasSubstr("3.83 V per cell"));
}

// Datasheets on which a solver started from a generic guess stops without
// progress; each has a solution.
TEST(FitDatasheet, FitsDatasheetsThatDefeatAGenericStart)
{
    struct TCase {
        const char* Name;
        double Vmp, Imp, Voc, Isc, Alpha, Beta;
        int Ns;
    };
    const TCase cases[] = {
        {"72-cell 13.8 A", 41.65, 12.965, 49.5, 13.847, 0.005262, -0.13959, 72},
        {"CdTe 77 cells", 48.5, 1.76, 61, 1.98, 0.000022, -0.10455, 77},
        {"a-Si 216 cells", 144.1, 1.18, 191.7, 1.46, 0.001416, -0.66903, 216},
        {"36 cells Rs near 0", 22.48, 7.46, 26.07, 8.24, 0.004528, -0.0856, 42},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDatasheet d;
        d.Vmp = c.Vmp, d.Imp = c.Imp, d.Voc = c.Voc, d.Isc = c.Isc;
        d.AlphaIsc = c.Alpha, d.BetaVoc = c.Beta, d.Ns = c.Ns;
        const TDatasheetFit fit = FitDatasheet(d);
        EXPECT_LE(fit.Residuals.Worst(), DatasheetTolerance);
        EXPECT_GE(fit.Rs, 0);
        EXPECT_GT(fit.Rsh_ref, 0);
        EXPECT_GT(fit.a_ref, 0);
    }
    // The first one against a 40-digit solve of the same conditions.
    TDatasheet d;
    d.Vmp = 41.65, d.Imp = 12.965, d.Voc = 49.5, d.Isc = 13.847;
    d.AlphaIsc = 0.005262, d.BetaVoc = -0.13959, d.Ns = 72;
    const TDatasheetFit fit = FitDatasheet(d);
    EXPECT_NEAR(fit.IL_ref, 13.863256804154149, 1e-9 * 13.86);
    EXPECT_NEAR(fit.I0_ref, 2.1765796867050359e-11, 1e-9 * 2.18e-11);
    EXPECT_NEAR(fit.Rs, 0.16403477653026593, 1e-9 * 0.164);
    EXPECT_NEAR(fit.Rsh_ref, 139.7193160850081, 1e-9 * 139.7);
    EXPECT_NEAR(fit.a_ref, 1.8229334564636929, 1e-9 * 1.82);
}

TEST(FitDatasheet, PowerCoefficientSetsAdjust)
{
    TDatasheet d;
    d.Vmp = 29, d.Imp = 7.35, d.Voc = 36.3, d.Isc = 7.84;
    d.AlphaIsc = 0.007997, d.BetaVoc = -0.13104, d.Ns = 60;
    const TDatasheetFit plain = FitDatasheet(d);
    d.GammaPmp = -0.495;
    const TDatasheetFit fit = FitDatasheet(d);
    EXPECT_EQ(fit.Match, TDatasheetMatch::Exact);
    EXPECT_LE(fit.Residuals.Worst(), DatasheetTolerance);
    // More negative than the five-condition fit's own γ: αIsc' nearly gone.
    EXPECT_GT(fit.Adjust, 90);
    EXPECT_LT(fit.Adjust, DatasheetAdjustLimit);
    EXPECT_NEAR(fit.ModelGammaPmp, -0.495, 1e-9);
    EXPECT_NE(fit.a_ref, plain.a_ref);
}

TEST(FitDatasheet, PercentPerKelvinIsTheSameCoefficientWhenMarked)
{
    TDatasheet absolute = PublishedModule();
    TDatasheet relative = absolute;
    relative.AlphaIsc = 0.005658 / 9.43 * 100;
    relative.AlphaUnit = TCoefficientUnit::PercentPerK;
    relative.BetaVoc = -0.13788 / 38.3 * 100;
    relative.BetaUnit = TCoefficientUnit::PercentPerK;
    const TDatasheetFit a = FitDatasheet(absolute), r = FitDatasheet(relative);
    EXPECT_NEAR(r.a_ref, a.a_ref, 1e-12 * a.a_ref);
    EXPECT_NEAR(r.Rs, a.Rs, 1e-10 * a.Rs);
    EXPECT_DOUBLE_EQ(r.AlphaIsc, 0.005658);
}

TEST(FitDatasheet, PercentReadAsAbsoluteIsFittedOrRefusedButNeverSilent)
{
    // βVoc −0.36 %/K typed into the V/K field: −0.36 V/K is −0.94 %/K.
    TDatasheet d = PublishedModule();
    d.AlphaIsc = 0.06;  // %/K typed as A/K: 0.64 %/K of Isc
    try {
        const TDatasheetFit fit = FitDatasheet(d);
        ASSERT_FALSE(fit.Warnings.empty());
        EXPECT_THAT(fit.Warnings.back(), HasSubstr("alpha_sc"));
        EXPECT_THAT(fit.Warnings.back(), HasSubstr("unit"));
    } catch (const EDatasheetError& e) {
        EXPECT_THAT(e.Field(), HasSubstr("alpha_sc"));
    }
}

TEST(FitDatasheet, BadValuesAreRefusedByName)
{
    struct TCase {
        const char* Name;
        void (*Spoil)(TDatasheet&);
        const char* Field;
        const char* Message;
    };
    const TCase cases[] = {
        {"Isc missing", [](TDatasheet& d) { d.Isc = NaN; }, "Isc", "Isc is missing"},
        {"Voc infinite", [](TDatasheet& d) { d.Voc = Inf; }, "Voc", "Voc is not finite"},
        {"Imp zero", [](TDatasheet& d) { d.Imp = 0; }, "Imp", "Imp must be positive"},
        {"Vmp negative", [](TDatasheet& d) { d.Vmp = -31; }, "Vmp", "Vmp must be positive"},
        {"Ns zero", [](TDatasheet& d) { d.Ns = 0; }, "Ns", "Ns must be a whole number"},
        {"alpha missing", [](TDatasheet& d) { d.AlphaIsc = NaN; }, "alpha_sc", "alpha_sc is missing"},
        {"beta positive", [](TDatasheet& d) { d.BetaVoc = 0.1; }, "beta_voc", "must be negative"},
        {"beta zero", [](TDatasheet& d) { d.BetaVoc = 0; }, "beta_voc", "must be negative"},
        {"gamma infinite", [](TDatasheet& d) { d.GammaPmp = -Inf; }, "gamma_pmp", "not finite"},
        {"Imp above Isc", [](TDatasheet& d) { d.Imp = 9.5; }, "Imp", "must be below Isc"},
        {"Imp equal Isc", [](TDatasheet& d) { d.Imp = d.Isc; }, "Imp", "must be below Isc"},
        {"Vmp above Voc", [](TDatasheet& d) { d.Vmp = 40; }, "Vmp", "must be below Voc"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDatasheet d = PublishedModule();
        c.Spoil(d);
        try {
            FitDatasheet(d);
            ADD_FAILURE() << "fitted";
        } catch (const EDatasheetError& e) {
            EXPECT_EQ(e.Field(), c.Field);
            EXPECT_THAT(e.what(), HasSubstr(c.Message));
        }
    }
}

// --- Tables ---------------------------------------------------------------

std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> out(1);
    for (char c : line)
        if (c == ',')
            out.emplace_back();
        else
            out.back() += c;
    return out;
}

TEST(DatasheetTable, ReadsTheLibraryLayoutAsItStands)
{
    const auto header = Split(
        "Name,BIPV,Date,T_NOCT,A_c,N_s,I_sc_ref,V_oc_ref,I_mp_ref,V_mp_ref,alpha_sc,beta_oc,a_ref,I_L_ref,I_o_ref,"
        "R_s,R_sh_ref,Adjust,gamma_r,Version,PTC,Technology");
    const auto units = Split("Units,,,C,m2,,A,V,A,V,A/K,V/K,V,A,A,Ohm,Ohm,%,%/K,,,");
    const auto names = Split(
        "[0],,,cec_t_noct,cec_area,cec_n_s,cec_i_sc_ref,cec_v_oc_ref,cec_i_mp_ref,cec_v_mp_ref,cec_alpha_sc,"
        "cec_beta_oc,cec_a_ref,cec_i_l_ref,cec_i_o_ref,cec_r_s,cec_r_sh_ref,cec_adjust,cec_gamma_r,,,cec_material");
    const auto row = Split(
        "First Solar FS-385,N,7/6/2011,44.9,0.72,77,1.98,61,1.76,48.5,0.000022,-0.10455,1.8069,2.003,3.95E-15,3.766,"
        "318.39,-5.5,-0.225,MM107,80.8,CdTe");
    const TDatasheetColumns columns = DatasheetColumns(header);
    EXPECT_TRUE(IsDatasheetDescriptionRow(units));
    EXPECT_TRUE(IsDatasheetDescriptionRow(names));
    EXPECT_FALSE(IsDatasheetDescriptionRow(row));
    const TDatasheet d = DatasheetOfRow(columns, row, '.');
    EXPECT_EQ(d.Ns, 77);
    EXPECT_EQ(d.Isc, 1.98);
    EXPECT_EQ(d.Voc, 61);
    EXPECT_EQ(d.Imp, 1.76);
    EXPECT_EQ(d.Vmp, 48.5);
    EXPECT_EQ(d.AlphaIsc, 0.000022);
    EXPECT_EQ(d.BetaVoc, -0.10455);
    EXPECT_EQ(d.GammaPmp, -0.225);
    EXPECT_EQ(d.Bandgap.EgRef, 1.475);  // CdTe
}

TEST(DatasheetTable, PlainNamesUnitsAndTheirErrors)
{
    const auto header = Split("Vmp,Imp,Voc,Isc,alpha_sc,beta_voc,Ns,technology,gamma_pmp");
    const TDatasheetColumns columns = DatasheetColumns(header);
    struct TCase {
        const char* Row;
        const char* Field;  // nullptr: read
        const char* Message;
    };
    const TCase cases[] = {
        {"31,8.71,38.3,9.43,0.06 %/K,-0.36%/K,60,Mono-c-Si", nullptr, ""},
        {"31,8.71,38.3,9.43,0.005658 A/°C,-0.13788 V/K,60,", nullptr, ""},
        {"31,8.71,38.3,9.43,0.005658,-0.13788 A/K,60,", "beta_voc", "unit \"A/K\" is not V/K or %/K"},
        {"31,8.71,38.3,9.43,0.005658,-0.13788,60,,-0.45 V/K", "gamma_pmp", "unit \"V/K\" is not %/K"},
        {"31,8.71,,9.43,0.005658,-0.13788,60,", "Voc", "Voc is missing"},
        {"31,8.71,38.3,9.43A,0.005658,-0.13788,60,", "Isc", "\"9.43A\" is not a number"},
        {"31,8.71,38.3,9.43,0.005658,-0.13788,60.5,", "Ns", "whole number"},
        {"31,8.71,38.3,9.43,0.005658,-0.13788", "Ns", "Ns is missing"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Row);
        const auto row = Split(c.Row);
        if (c.Field == nullptr) {
            const TDatasheet d = DatasheetOfRow(columns, row, '.');
            EXPECT_EQ(d.Ns, 60);
            continue;
        }
        try {
            DatasheetOfRow(columns, row, '.');
            ADD_FAILURE() << "read";
        } catch (const EDatasheetError& e) {
            EXPECT_EQ(e.Field(), c.Field);
            EXPECT_THAT(e.what(), HasSubstr(c.Message));
        }
    }
    try {
        DatasheetOfRow(columns, Split("31,8.71,38.3,9.43,0.005658,-0.13788,60,,-0.45 V/K"), '.');
    } catch (const EDatasheetError& e) {
        EXPECT_THAT(e.what(), ::testing::Not(HasSubstr("or %/K")));
    }
    const TDatasheet relative = DatasheetOfRow(columns, Split(cases[0].Row), '.');
    EXPECT_EQ(relative.AlphaUnit, TCoefficientUnit::PercentPerK);
    EXPECT_EQ(relative.BetaUnit, TCoefficientUnit::PercentPerK);
    EXPECT_EQ(relative.BetaVoc, -0.36);
}

TEST(DatasheetTable, DecimalCommaAndTechnologies)
{
    std::vector<std::string> header{"Vmp", "Imp", "Voc", "Isc", "alpha_sc", "beta_voc", "Ns", "Technology"};
    struct TCase {
        const char* Technology;
        double EgRef;
        bool Noted;
    };
    const TCase cases[] = {
        {"Perovskite", 1.121, true}, {"a-Si", 1.7, false}, {"2-a-Si", 1.7, false},
        {"Amorphous", 1.7, false},   {"Thin Film", 1.010, false}, {"Multi-c-Si", 1.121, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Technology);
        std::vector<std::string> row{"31,0", "8,71", "38,3", "9,43", "0,005658", "-0,13788", "60", c.Technology};
        std::string note;
        const TDatasheet d = DatasheetOfRow(DatasheetColumns(header), row, ',', &note);
        EXPECT_EQ(d.Imp, 8.71);
        EXPECT_EQ(d.Bandgap.EgRef, c.EgRef);
        if (c.Noted)
            EXPECT_THAT(note, HasSubstr("\"" + std::string(c.Technology) + "\" is not in the material table"));
        else
            EXPECT_EQ(note, "");
    }
}

TEST(DatasheetTable, HeaderErrors)
{
    struct TCase {
        const char* Header;
        const char* Field;
        const char* Message;
    };
    const TCase cases[] = {
        {"Vmp,Imp,Voc,alpha_sc,beta_voc,Ns", "Isc", "no column Isc (i_sc_ref or isc)"},
        {"Vmp,Imp,Voc,Isc,I_sc_ref,alpha_sc,beta_voc,Ns", "Isc", "names Isc twice (columns 4 and 5)"},
        {"Vmp,Imp,Voc,Isc,alpha_sc,Ns", "beta_voc", "no column beta_voc"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Header);
        try {
            DatasheetColumns(Split(c.Header));
            ADD_FAILURE() << "accepted";
        } catch (const EDatasheetError& e) {
            EXPECT_EQ(e.Field(), c.Field);
            EXPECT_THAT(e.what(), HasSubstr(c.Message));
        }
    }
}

}  // namespace
