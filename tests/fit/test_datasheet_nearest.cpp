// The nearest model where the temperature coefficients cannot all be met:
// it meets the reference condition exactly, names what it misses, and no
// other model with Rs ≥ 0, Rsh > 0 comes nearer (the family of models that
// meet the reference condition is scanned independently of the fit). Also
// the module as written against the datasheet's βVoc, the power
// coefficient's own refusals and warnings, and every row of a library
// sample checked against the quad-precision model (and, in the deep run,
// each of its nearest models against the scans).
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/exact.h"
#include "core/module.h"
#include "fit/datasheet.h"
#include "fit/datasheet_table.h"
#include "tests/core/quad_reference.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TDatasheet Datasheet(double Isc, double Voc, double Imp, double Vmp, int Ns, double alpha, double beta,
                     double gamma = NaN)
{
    TDatasheet d;
    d.Isc = Isc, d.Voc = Voc, d.Imp = Imp, d.Vmp = Vmp, d.Ns = Ns;
    d.AlphaIsc = alpha, d.BetaVoc = beta, d.GammaPmp = gamma;
    return d;
}

TDatasheet Published() { return Datasheet(9.43, 38.3, 8.71, 31.0, 60, 0.005658, -0.13788); }

// The exact figures of a module as written at 25 °C + step.
TDiodeFigures FiguresAt(const TModuleParameters& m, double Tc)
{
    return ExactFigures(TranslateToCondition(m, {ReferenceIrradiance, Tc}));
}

// Voc's coefficient of a module as written, V/K, over 25 … 27 °C.
double BetaOf(const TModuleParameters& m)
{
    return (FiguresAt(m, 25 + DatasheetTemperatureStep).Voc - FiguresAt(m, 25).Voc) / DatasheetTemperatureStep;
}

// The members of the family with series resistance Rs that meet the four
// reference conditions: for a fixed a, conditions 1 to 3 are linear in IL,
// I0 and 1/Rsh; condition 4 (dP/dV = 0 at Vmp) is then bracketed on a grid
// of a and bisected. Only members with Rsh > 0 and I0 > 0 are kept.
std::vector<TModuleParameters> FamilyMembers(const TDatasheet& d, double Rs, const TDatasheetFit& like)
{
    using R = long double;
    const R Isc = d.Isc, Voc = d.Voc, Imp = d.Imp, Vmp = d.Vmp, Wm = Vmp + Imp * Rs;
    struct TMember {
        R IL, I0, G, f4;
        bool Ok;
    };
    auto at = [&](R a) {
        // Rows: IL − I0·E − W·G = I at (W, I) = (Isc·Rs, Isc), (Voc, 0), (Wm, Imp).
        const R E[3] = {std::expm1(Isc * Rs / a), std::expm1(Voc / a), std::expm1(Wm / a)};
        const R W[3] = {Isc * Rs, Voc, Wm}, I[3] = {Isc, 0, Imp};
        // Differences of rows eliminate IL: I0·(E2 − Ei) + G·(W2 − Wi) = Ii.
        const R a11 = E[1] - E[0], a12 = W[1] - W[0], a21 = E[1] - E[2], a22 = W[1] - W[2];
        const R det = a11 * a22 - a12 * a21;
        TMember m;
        m.I0 = (I[0] * a22 - a12 * I[2]) / det;
        m.G = (a11 * I[2] - a21 * I[0]) / det;
        m.IL = m.I0 * E[1] + Voc * m.G;
        const R g = m.I0 * std::exp(Wm / a) / a + m.G;
        m.f4 = Imp + (Imp * Rs - Vmp) * g;
        m.Ok = std::isfinite(static_cast<double>(m.f4));
        return m;
    };
    std::vector<TModuleParameters> members;
    const int points = 300;
    R prevA = 0;
    TMember prev{};
    for (int i = 0; i <= points; ++i) {
        const R a = Voc / 300 * std::pow(R(100), R(i) / points);
        const TMember m = at(a);
        if (i > 0 && m.Ok && prev.Ok && (m.f4 > 0) != (prev.f4 > 0)) {
            R lo = prevA, hi = a;
            const bool rising = m.f4 > 0;
            for (int k = 0; k < 200; ++k) {
                const R mid = (lo + hi) / 2;
                ((at(mid).f4 > 0) == rising ? hi : lo) = mid;
            }
            const R root = (lo + hi) / 2;
            const TMember r = at(root);
            if (r.G >= 0 && r.I0 > 0) {
                TModuleParameters p = DatasheetModule(like);
                p.IL_ref = static_cast<double>(r.IL);
                p.I0_ref = static_cast<double>(r.I0);
                p.Rs = Rs;
                p.Rsh_ref = r.G > 0 ? static_cast<double>(1 / r.G) : std::numeric_limits<double>::infinity();
                p.a_ref = static_cast<double>(root);
                members.push_back(p);
            }
        }
        prevA = a;
        prev = m;
    }
    return members;
}

// The scan of the family over Rs from 0 to (Voc − Vmp)/Imp: how near βVoc
// its members' Voc coefficients come, and how many members it found. Each
// member is checked not to come nearer than the fit's model.
struct TScan {
    double NearestMiss = std::numeric_limits<double>::infinity();
    std::size_t Members = 0;
};
TScan ExpectNoNearerMember(const TDatasheet& d, const TDatasheetFit& fit)
{
    const double miss = std::fabs(BetaOf(DatasheetModule(fit)) - d.BetaVoc);
    const double RsEnd = (d.Voc - d.Vmp) / d.Imp;
    TScan scan;
    for (int i = 0; i < 60; ++i) {
        const double Rs = RsEnd * i / 60;
        for (const TModuleParameters& m : FamilyMembers(d, Rs, fit)) {
            ++scan.Members;
            const double memberMiss = std::fabs(BetaOf(m) - d.BetaVoc);
            EXPECT_GE(memberMiss, miss - 1e-9) << "Rs " << Rs << " a " << m.a_ref << " Rsh " << m.Rsh_ref;
            scan.NearestMiss = std::min(scan.NearestMiss, memberMiss);
        }
    }
    return scan;
}

// The scan of Adjust over its range, each the fit without γPmp and with
// αIsc·(1 − Adjust/100): none whose βVoc is met alike (exact, or at the
// family's end) has a power coefficient nearer γPmp than the fit's model.
// Returns the fits of the scan.
std::vector<TDatasheetFit> ExpectNoNearerAdjust(const TDatasheet& d, const TDatasheetFit& fit)
{
    const double miss = std::fabs(fit.ModelGammaPmp - d.GammaPmp);
    const bool betaMet = fit.Missed.front() != "beta_voc";
    std::vector<TDatasheetFit> others;
    for (int i = 0; i <= 20; ++i) {
        const double adjust = -DatasheetAdjustLimit + i * 2 * DatasheetAdjustLimit / 20;
        TDatasheet plain = d;
        plain.GammaPmp = NaN;
        plain.AlphaIsc = d.AlphaIsc * (1 - adjust / 100);
        others.push_back(FitDatasheet(plain));
        if ((others.back().Match == TDatasheetMatch::Exact) == betaMet) {
            EXPECT_GE(std::fabs(others.back().ModelGammaPmp - d.GammaPmp), miss - 1e-9) << "Adjust " << adjust;
        }
    }
    return others;
}

// βVoc out of reach: the model is at an end of the family, meets the
// reference condition, says what it misses; and no member of the family,
// scanned over Rs, has a Voc coefficient nearer the datasheet's.
TEST(DatasheetNearest, BetaOutOfReachGivesTheFamilysNearestEnd)
{
    struct TCase {
        const char* Name;
        TDatasheet D;
        bool OpenShunt;  // the end: Rsh = +infinity, or else Rs = 0
        const char* Note;
    };
    const TCase cases[] = {
        // Imp/Isc = 0.96 for this knee: any βVoc would need a negative shunt.
        {"flat top", Datasheet(8.1, 36.3, 7.75, 29, 60, 0.005265, -0.12342), true, "(Rsh → ∞)"},
        // βVoc −0.36 %/K typed into V/K: −0.94 %/K of Voc.
        {"beta unit slip", Datasheet(9.43, 38.3, 8.71, 31.0, 60, 0.005658, -0.36), true, "(Rsh → ∞)"},
        // A square knee: βVoc would need Rs < 0.
        {"square knee", Datasheet(9.43, 38.3, 9.0, 33.5, 60, 0.005658, -0.137), false, "(Rs = 0)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TDatasheetFit fit = FitDatasheet(c.D);
        EXPECT_EQ(fit.Match, TDatasheetMatch::Nearest);
        EXPECT_THAT(fit.Missed, ElementsAre("beta_voc"));
        EXPECT_LE(fit.Residuals.WorstAtReference(), DatasheetTolerance);
        if (c.OpenShunt)
            EXPECT_TRUE(std::isinf(fit.Rsh_ref));
        else
            EXPECT_EQ(fit.Rs, 0);
        const double given = BetaOf(DatasheetModule(fit));
        EXPECT_NEAR(fit.ModelBetaVoc, given, 1e-9);
        char asked[32];
        std::snprintf(asked, sizeof asked, "βVoc %g V/K asked", c.D.BetaVoc);
        EXPECT_THAT(fit.NearestNote, HasSubstr(asked));
        EXPECT_THAT(fit.NearestNote, HasSubstr(c.Note));
        ASSERT_FALSE(fit.Warnings.empty());
        EXPECT_EQ(fit.Warnings.front(), fit.NearestNote);

        const double miss = std::fabs(given - c.D.BetaVoc);
        const TScan scan = ExpectNoNearerMember(c.D, fit);
        // Not vacuous: the scan finds the family, and comes close to the end.
        EXPECT_GE(scan.Members, 10u);
        EXPECT_LE(scan.NearestMiss, miss + 0.05 * std::fabs(c.D.BetaVoc));
    }
}

// γPmp out of reach of Adjust: Adjust at the end of its range, βVoc still
// exact; no Adjust in the range gives a model (each the exact fit with
// αIsc·(1 − Adjust/100)) whose power coefficient is nearer.
TEST(DatasheetNearest, GammaOutOfReachStopsAdjustAtTheEndOfItsRange)
{
    // A 72-cell module of the library whose γPmp −0.51 %/K lies beyond the
    // −0.455 %/K its βVoc and a vanishing αIsc' give.
    TDatasheet d = Datasheet(9, 49.9, 8.07, 41.5, 80, 0.0081, -0.17964, -0.51);
    const TDatasheetFit fit = FitDatasheet(d);
    EXPECT_EQ(fit.Match, TDatasheetMatch::Nearest);
    EXPECT_THAT(fit.Missed, ElementsAre("gamma_pmp"));
    EXPECT_EQ(fit.Adjust, DatasheetAdjustLimit);
    EXPECT_LE(std::fabs(fit.Residuals.VocHot), DatasheetTolerance);
    EXPECT_THAT(fit.NearestNote, HasSubstr("γPmp -0.51 %/K asked"));
    EXPECT_THAT(fit.NearestNote, HasSubstr("(Adjust 100 %)"));
    EXPECT_GT(std::fabs(fit.ModelGammaPmp - d.GammaPmp), 0.01);
    for (const TDatasheetFit& other : ExpectNoNearerAdjust(d, fit))
        EXPECT_EQ(other.Match, TDatasheetMatch::Exact);
}

// With Adjust fitted the module as written still falls at βVoc: its Voc at
// 27 °C is Voc + 2·βVoc, and γPmp is met by the same module.
TEST(DatasheetNearest, TheWrittenModuleMeetsBetaAndGammaWithAdjust)
{
    for (double gamma : {-0.40, -0.42, -0.45}) {
        SCOPED_TRACE(gamma);
        TDatasheet d = Published();
        d.GammaPmp = gamma;
        const TDatasheetFit fit = FitDatasheet(d);
        const TModuleParameters m = DatasheetModule(fit);
        const TDiodeFigures ref = FiguresAt(m, 25), hot = FiguresAt(m, 25 + DatasheetTemperatureStep);
        EXPECT_NEAR(hot.Voc, 38.3 - 0.13788 * DatasheetTemperatureStep, 1e-9 * 38.3);
        if (fit.Match == TDatasheetMatch::Exact) {
            EXPECT_NE(fit.Adjust, 0);
            EXPECT_NEAR((hot.Pmax / ref.Pmax - 1) / DatasheetTemperatureStep * 100, gamma, 1e-9);
        } else {
            EXPECT_THAT(fit.Missed, ElementsAre("gamma_pmp"));
        }
        EXPECT_EQ(fit.Residuals.VocHot, hot.Voc / (38.3 - 0.13788 * DatasheetTemperatureStep) - 1);
    }
}

TEST(DatasheetNearest, PowerCoefficientRefusalsAndUnitWarnings)
{
    for (double gamma : {0.0, -0.0, 0.3}) {
        TDatasheet d = Published();
        d.GammaPmp = gamma;
        try {
            FitDatasheet(d);
            ADD_FAILURE() << "fitted γPmp " << gamma;
        } catch (const EDatasheetError& e) {
            EXPECT_EQ(e.Field(), "gamma_pmp");
            EXPECT_THAT(e.what(), HasSubstr("must be negative"));
        }
    }
    struct TCase {
        const char* Name;
        TDatasheet D;
        const char* Field;
    };
    TDatasheet gammaFraction = Published();
    gammaFraction.GammaPmp = -0.0045;  // −0.45 %/K given as a fraction per K
    TDatasheet betaPercent = Published();
    betaPercent.BetaVoc = -0.36;  // %/K typed into V/K
    const TCase cases[] = {{"gamma as 1/K", gammaFraction, "gamma_pmp"}, {"beta as %/K", betaPercent, "beta_voc"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TDatasheetFit fit = FitDatasheet(c.D);
        bool named = false;
        for (const std::string& w : fit.Warnings)
            named = named || (w.rfind(c.Field, 0) == 0 && w.find("check its unit") != std::string::npos);
        EXPECT_TRUE(named) << ::testing::PrintToString(fit.Warnings);
        for (const std::string& w : fit.Warnings)
            EXPECT_THAT(w, ::testing::Not(HasSubstr("Imp is too close")));
    }
}

// Every row of a sample of the CEC module library that is consistent at the
// reference condition gets a model, with and without its γPmp, whose Isc,
// Voc, Imp, Vmp and maximum-power point the quad-precision model confirms to
// 1e-9; an exact model also its Voc at 25 °C + ΔT. A row that is not (the
// library holds one whose Isc lies below its Imp) is refused, naming the
// value at fault.
// The rows of the library sample, by name, as datasheets with their γPmp.
std::vector<std::pair<std::string, TDatasheet>> LibraryRows()
{
    std::ifstream in(ORISELLE_CEC_SAMPLE);
    std::string line;
    std::getline(in, line);
    auto split = [](const std::string& text) {
        std::vector<std::string> out(1);
        for (char ch : text)
            if (ch == ',')
                out.emplace_back();
            else if (ch != '\r')
                out.back() += ch;
        return out;
    };
    const TDatasheetColumns columns = DatasheetColumns(split(line));
    std::vector<std::pair<std::string, TDatasheet>> rows;
    while (std::getline(in, line)) {
        const auto fields = split(line);
        if (!IsDatasheetDescriptionRow(fields))
            rows.emplace_back(fields[0], DatasheetOfRow(columns, fields, '.'));
    }
    return rows;
}

TEST(DatasheetNearest, EveryLibraryRowGetsAModelTheQuadModelConfirms)
{
    const auto rows = LibraryRows();
    ASSERT_GT(rows.size(), 1000u);
    for (const auto& [name, row] : rows) {
        for (bool withGamma : {false, true}) {
            TDatasheet d = row;
            if (!withGamma)
                d.GammaPmp = NaN;
            SCOPED_TRACE(name + (withGamma ? " with γPmp" : ""));
            const char* inconsistent = !(d.Imp < d.Isc)                  ? "Imp"
                                       : !(d.Vmp < d.Voc)                ? "Vmp"
                                       : !(d.Imp * d.Vmp < d.Isc * d.Voc) ? "Imp, Vmp"
                                                                          : nullptr;
            TDatasheetFit fit;
            try {
                fit = FitDatasheet(d);
            } catch (const EDatasheetError& e) {
                if (inconsistent)
                    EXPECT_EQ(e.Field(), inconsistent) << e.what();
                else
                    ADD_FAILURE() << e.what();
                continue;
            }
            EXPECT_EQ(inconsistent, nullptr) << "fitted a row inconsistent at the reference condition";
            const TQuadFigures q = QuadFigures(QuadModel(TDiodeParameters{fit.IL_ref, fit.I0_ref, fit.Rs, fit.Rsh_ref,
                                                                           fit.a_ref}));
            auto rel = [](quad x, double y) { return static_cast<double>(fabsq(x / y - 1)); };
            EXPECT_LE(rel(q.Isc, d.Isc), 1e-9);
            EXPECT_LE(rel(q.Voc, d.Voc), 1e-9);
            EXPECT_LE(rel(q.Imax, d.Imp), 1e-9);
            EXPECT_LE(rel(q.Vmax, d.Vmp), 1e-9);
            if (fit.Missed.empty() || fit.Missed.front() != "beta_voc") {
                const TDiodeParameters hot = TranslateToCondition(
                    DatasheetModule(fit), {ReferenceIrradiance, ReferenceCellTemperature + DatasheetTemperatureStep});
                const TQuadFigures qh = QuadFigures(QuadModel(hot));
                EXPECT_LE(rel(qh.Voc, d.Voc + BetaVocAbsolute(d) * DatasheetTemperatureStep), 1e-9);
            }
        }
        if (HasFailure())
            break;
    }
}

// Every nearest model of the library sample is the nearest: the family
// scanned over Rs for βVoc, the range of Adjust for γPmp.
TEST(DatasheetNearestDeep, EveryNearestLibraryModelIsTheNearest)
{
    for (const auto& [name, row] : LibraryRows()) {
        for (bool withGamma : {false, true}) {
            TDatasheet d = row;
            if (!withGamma)
                d.GammaPmp = NaN;
            SCOPED_TRACE(name + (withGamma ? " with γPmp" : ""));
            TDatasheetFit fit;
            try {
                fit = FitDatasheet(d);
            } catch (const EDatasheetError&) {
                continue;  // the everyday test checks the refusals
            }
            if (fit.Match == TDatasheetMatch::Exact)
                continue;
            if (fit.Missed.front() == "beta_voc")
                ExpectNoNearerMember(d, fit);
            if (fit.Missed.back() == "gamma_pmp")
                ExpectNoNearerAdjust(d, fit);
        }
        if (HasFailure())
            break;
    }
}

}  // namespace
