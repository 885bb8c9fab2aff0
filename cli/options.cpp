#include "cli/options.h"

#include <filesystem>
#include <system_error>

#include "cli/module_options.h"
#include "text/safe_text.h"

namespace {

// True when both paths name one file: the same file already there (also
// through a link), or the same path once made absolute and normalised.
bool SameFile(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::equivalent(a, b, error))
        return true;
    const fs::path canonicalA = fs::weakly_canonical(fs::absolute(a, error), error);
    const fs::path canonicalB = fs::weakly_canonical(fs::absolute(b, error), error);
    return !error && canonicalA == canonicalB;
}

void RejectConflicts(const TCliOptions& options)
{
    if (options.BatchPath && (options.ParameterGiven || options.Json || options.CurvePath || options.ChartPath ||
                              options.VoltagesGiven))
        throw EUsageError("--batch takes its parameters from its input and goes with --decimal and --model only");
    if (options.FitPath && (options.BatchPath || options.CurvePath || options.ChartPath || options.VoltagesGiven ||
                            options.Model != TModelChoice::Scan || options.OtherParameterGiven))
        throw EUsageError("--fit fits Jo, Jph, Rs, Rsh and n to the curve: it goes with --S, --T, --decimal and "
                          "--json only, or a module's IL, I0, Rs, Rsh and a with --Ns, --cell-temperature and "
                          "--irradiance");
    if (options.FitNsText && options.ParameterGiven)
        throw EUsageError("--fit with --Ns fits a module's curve: --S and --T are a cell's");
    if (options.DatasheetPath && (options.ParameterGiven || options.Json || options.CurvePath ||
                                  options.ChartPath || options.VoltagesGiven || options.BatchPath ||
                                  options.FitPath || options.Model != TModelChoice::Scan))
        throw EUsageError("--datasheet fits a module to each row of its input: it goes with --decimal only");
    if (options.ArrayPath && (options.BatchPath || options.FitPath || options.DatasheetPath || options.ChartPath ||
                              options.VoltagesGiven || options.ParameterGiven || options.Model != TModelChoice::Scan))
        throw EUsageError("--array takes everything from its description: it goes with --json and --curve only");
    if (options.ChartPath && options.Model != TModelChoice::Scan)
        throw EUsageError("--chart draws the window's chart of the scan: it goes with --model scan only");
    if (options.VoltagesGiven && options.Model == TModelChoice::Scan)
        throw EUsageError("--voltages chooses the exact curve's voltages: it goes with --model exact or both");
    // Standard output can carry one thing only.
    if (options.Json && options.CurvePath == "-")
        throw EUsageError("--json and --curve - both want standard output");
    if (options.ChartPath == "-")
        throw EUsageError("--chart needs a file name");
    if (options.CurvePath && options.ChartPath && options.CurvePath != "-" &&
        SameFile(*options.CurvePath, *options.ChartPath))
        throw EUsageError("--curve and --chart name the same file '" + *options.ChartPath + "'");
}

} // namespace

TCliOptions ParseCliOptions(const std::vector<std::string>& args)
{
    // The option table. To add a mode (say --module FILE): give TCliOptions
    // a field for it, add its option here (AddTextOption for one with a
    // value, AddFlagOption for a flag; a check that fails throws EUsageError
    // with the message the user sees), say in RejectConflicts what it does
    // not go with, add it to UsageText and HelpText, and run it from RunCli.
    TCliOptions options;
    const std::unique_ptr<CLI::App> tablePointer = MakeOptionTable("oriselle-cli");
    CLI::App& table = *tablePointer;
    AddFlagOption(table, "help", options.Help);
    AddFlagOption(table, "version", options.Version);
    AddFlagOption(table, "json", options.Json);
    AddParameterOptions(table, options.Texts, [&options](std::size_t i) {
        options.ParameterGiven = true;
        options.ParameterGivenAt[i] = true;
        if (ParameterNames[i] != "S" && ParameterNames[i] != "T")
            options.OtherParameterGiven = true;
    });
    AddTextOption(table, "decimal", [&options](const std::string& value) {
        // Exactly the separators the window can have: one that cannot
        // otherwise stand in a number, so no text changes its meaning.
        if (value.size() != 1 || !IsUsableDecimalSeparator(value.front()))
            throw EUsageError("--decimal needs one ASCII character that cannot stand in a number (not a digit, "
                              "sign, e, E, blank or control character), not '" + value + "'");
        options.Separator = value.front();
    });
    AddTextOption(table, "model", [&options](const std::string& value) {
        options.ModelGiven = true;
        if (value == "scan")
            options.Model = TModelChoice::Scan;
        else if (value == "exact")
            options.Model = TModelChoice::Exact;
        else if (value == "both")
            options.Model = TModelChoice::Both;
        else
            throw EUsageError("--model is scan, exact or both, not '" + value + "'");
    });
    AddTextOption(table, "voltages", [&options](const std::string& value) {
        options.Voltages = value;
        options.VoltagesGiven = true;
    });
    const auto addFileOption = [&table](const std::string& name, std::optional<std::string>& path) {
        AddTextOption(table, name, [name, &path](const std::string& value) {
            if (value.empty())
                throw EUsageError("--" + name + " needs a file name");
            path = value;
        });
    };
    addFileOption("curve", options.CurvePath);
    addFileOption("chart", options.ChartPath);
    addFileOption("batch", options.BatchPath);
    addFileOption("fit", options.FitPath);
    addFileOption("datasheet", options.DatasheetPath);
    AddModuleOptions(table, options);
    addFileOption("array", options.ArrayPath);

    ParseCommandLine(table, args);
    FinishModuleOptions(options);
    RejectConflicts(options);
    return options;
}

const char* const UsageText =
    "Usage: oriselle-cli [--S TEXT] [--Jo TEXT] [--Jph TEXT] [--Rs TEXT] [--Rsh TEXT] [--n TEXT] [--T TEXT]\n"
    "                    [--decimal C] [--json] [--curve FILE|-] [--chart FILE.png]\n"
    "                    [--model scan|exact|both] [--voltages auto|scan|FROM:TO:COUNT]\n"
    "       oriselle-cli --batch FILE|- [--decimal C] [--model scan|exact|both]\n"
    "       oriselle-cli --fit FILE|- [--S TEXT] [--T TEXT] [--decimal C] [--json]\n"
    "       oriselle-cli --datasheet FILE|- [--decimal C]\n"
    "       oriselle-cli --module FILE [--MODULE-OPTION TEXT]... [--irradiance G] [--cell-temperature TC]\n"
    "                    [--decimal C] [--json] [--curve FILE|-] [--voltages auto|FROM:TO:COUNT]\n"
    "       oriselle-cli --module FILE [--MODULE-OPTION TEXT]... --conditions FILE|- [--decimal C]\n"
    "       oriselle-cli --array FILE|- [--json] [--curve FILE|-]\n"
    "       oriselle-cli --Isc A --Voc V --Imp A --Vmp V --Ns N --alpha-sc A/K --beta-voc V/K [--gamma-pmp %/K]\n"
    "                    [--material M] [--decimal C] [--json] [--write-module FILE]\n"
    "       oriselle-cli --help | --version\n";

const char* const HelpText =
    "oriselle-cli: the I-V characteristic of a solar cell from the single-diode model,\n"
    "computed as the Oriselle window computes it, without the window.\n"
    "\n"
    // One line per form, the later ones led by "or:", as help2man reads
    // them for the manual page's synopsis.
    "Usage: oriselle-cli [--PARAMETER TEXT]... [--decimal C] [--json] [--curve FILE|-] [--chart FILE.png]\n"
    "                    [--model M] [--voltages SPEC]\n"
    "  or:  oriselle-cli --batch FILE|- [--decimal C] [--model M]\n"
    "  or:  oriselle-cli --fit FILE|- [--S TEXT] [--T TEXT] [--decimal C] [--json]\n"
    "  or:  oriselle-cli --fit FILE|- --Ns N [--cell-temperature TC] [--irradiance G] [--decimal C] [--json]\n"
    "  or:  oriselle-cli --datasheet FILE|- [--decimal C]\n"
    "  or:  oriselle-cli --module FILE [--MODULE-OPTION TEXT]... [--irradiance G] [--cell-temperature TC]\n"
    "                    [--decimal C] [--json] [--curve FILE|-] [--voltages SPEC]\n"
    "  or:  oriselle-cli --module FILE [--MODULE-OPTION TEXT]... --conditions FILE|- [--decimal C]\n"
    "  or:  oriselle-cli --array FILE|- [--json] [--curve FILE|-]\n"
    "  or:  oriselle-cli --Isc A --Voc V --Imp A --Vmp V --Ns N --alpha-sc A/K --beta-voc V/K [--gamma-pmp %/K]\n"
    "                    [--material M] [--decimal C] [--json] [--write-module FILE]\n"
    "  or:  oriselle-cli --help | --version\n"
    "\n"
    "Parameters (each the text you would type into its box; start text in brackets):\n"
    "  --S TEXT      cell area, cm2 [0.5]\n"
    "  --Jo TEXT     saturation current density, A/cm2 [1e-13]\n"
    "  --Jph TEXT    photocurrent density, A/cm2 [10e-3]\n"
    "  --Rs TEXT     series resistance, ohm [10]\n"
    "  --Rsh TEXT    shunt resistance, ohm [50000]\n"
    "  --n TEXT      diode ideality factor [1]\n"
    "  --T TEXT      temperature, K [300]\n"
    "  Write --S TEXT or --S=TEXT; the text may begin with \"-\" or a blank (--Rs=-1, --Jo ' 1e-13 ').\n"
    "\n"
    "  --decimal C   the decimal separator of the texts and of the figure texts [.]: one ASCII\n"
    "                character that cannot stand in a number (not a digit, sign, e, E, blank\n"
    "                or control character). The start text of S is written with \".\", so with\n"
    "                another separator give --S too. With \",\" the CSV files (--curve, --batch\n"
    "                in and out) separate their fields with \";\", as spreadsheets do, and\n"
    "                write their numbers with \",\"\n"
    "\n"
    "Output (standard output):\n"
    "  The nine figures Isc, Voc, Pmax, FF, Efficiency, Imax, Vmax, Roc, Rsc, one per line:\n"
    "  the name, a tab and the text the window shows (\"\xE2\x80\x94\" for a figure without a value).\n"
    "\n"
    "  --json            instead, one JSON object: \"inputs\" (the seven texts as given),\n"
    "                    \"figures\" (each with \"value\", full precision or null when it has no\n"
    "                    value or is not finite, and \"text\", as the window shows it),\n"
    "                    \"points\" (sweep points made) and \"evaluations\" (the model\n"
    "                    evaluations this program made; its search skips most of those the\n"
    "                    plain scan makes, so the scan's count is larger). A failed\n"
    "                    calculation gives \"failure\" (\"class\" and \"message\") in place\n"
    "                    of \"figures\".\n"
    "  --curve FILE|-    the 1200 sweep points as CSV with the header V,I, shortest round-trip\n"
    "                    numbers, also when the sweep fails after its first point. With \"-\"\n"
    "                    the curve goes to standard output as the sweep runs and the figures\n"
    "                    are not printed.\n"
    "  --chart FILE.png  the 300 x 300 chart as the window shows it after its first\n"
    "                    calculation; also written when the calculation fails after its\n"
    "                    first point.\n"
    "  Files are replaced only when the run has points to put in them: a bad text, a\n"
    "  usage error or an output that cannot be written leaves every file as it was.\n"
    "  --curve and --chart must name different files.\n"
    "\n"
    "Model:\n"
    "  --model scan      [default] the window's calculation: a scan of trial currents from\n"
    "                    -6 mA in 10 nA steps at 1200 voltages from -0.2 V to 1.0 V.\n"
    "  --model exact     the exact solution of the same model: figures to the last digits\n"
    "                    (Voc where I = 0, Pmax the true maximum, Roc and Rsc as dV/dI), for\n"
    "                    any cell from a lab cell to a module. Defined for S, Jo, Rsh, n,\n"
    "                    T > 0 and Jph, Rs >= 0; the figure texts keep the window's patterns.\n"
    "  --model both      each figure from both models, then their relative difference\n"
    "                    (scan - exact)/|exact| (0 where they are equal, none where only\n"
    "                    the exact one is 0); where the scan fails (every real cell: its\n"
    "                    current lies beyond the scan's start), a line \"scan\" with its\n"
    "                    failure text comes first. JSON: \"figures\" (exact) and \"scan\".\n"
    "  --voltages SPEC   the exact curve's voltages (--curve with --model exact or both):\n"
    "                    auto [default] 0 V to 1.05 x Voc in 1001 points (a cell without\n"
    "                    photocurrent: to 40 n k T/q), as the lab draws it; scan the scan's\n"
    "                    1200 voltages, for a point-by-point comparison; FROM:TO:COUNT\n"
    "                    COUNT (2 to 1000000) evenly spaced voltages, both ends included.\n"
    "  --chart goes with the scan only: its axes are the window's.\n"
    "\n"
    "Array:\n"
    "  --array FILE|-    reads an array description (JSON, \"-\": standard input: module, layout,\n"
    "                    breakdown, bypass diodes, irradiance and temperature per cell; see the\n"
    "                    README) and writes Isc, Voc, Pmax, Vmp, Imp, the knees, every local\n"
    "                    maximum, the conducting bypass diodes and the hot spot; --json adds every\n"
    "                    bypass diode and cell at the maximum; --curve the curve as CSV (V,I).\n"
    "\n"
    "Batch:\n"
    "  --batch FILE|-    reads a CSV (\"-\": standard input) whose header names any of the seven\n"
    "                    parameters; columns it does not name keep their start texts. Writes\n"
    "                    one CSV row per input row: the seven texts, the nine figures at full\n"
    "                    precision (empty without a value) and an error column with the\n"
    "                    failure text of a row that failed (a row that is not valid CSV or\n"
    "                    has the wrong number of fields: \"line N: ...\", N the line where it\n"
    "                    starts). Rows run in parallel; the output keeps the input order\n"
    "                    and each row is written as soon as the rows before it are.\n"
    "                    Progress goes to standard error when it is a terminal. With\n"
    "                    --model exact the figures are exact; with --model both the exact\n"
    "                    ones come first, then scan_Isc ... scan_Rsc and scan_error.\n"
    "\n"
    "Fit:\n"
    "  --fit FILE|-      fits Jo, Jph, Rs, Rsh and n of the exact model to a measured curve\n"
    "                    (\"-\": standard input), with S and T from --S and --T. The CSV has\n"
    "                    the header V,I as --curve writes it (V;I with --decimal \",\");\n"
    "                    further columns are ignored. A file whose current at the lowest\n"
    "                    voltage is positive is taken as generator convention (current\n"
    "                    positive while delivering) and negated. Prints one line per\n"
    "                    parameter (name, a text the window reads back to the same number,\n"
    "                    its standard error), then RMS (the residual, A) and Convention\n"
    "                    (load or generator). --json: \"parameters\" (each with \"value\",\n"
    "                    \"text\", \"standard_error\"), \"rms\", \"points\", \"iterations\" and\n"
    "                    \"convention\"; \"failure\" when the fit cannot be made. A curve\n"
    "                    that starts above 0 V is fitted where its points determine the\n"
    "                    parameters, with a Warning line on how far Isc is extrapolated.\n"
    "  --Ns N            with --fit: the module's fit, IL, I0 (A), Rs, Rsh (ohm), a (V) and n\n"
    "                    per cell with the exact SI constants, at --cell-temperature TC\n"
    "                    (degrees C) and --irradiance G (W/m2, carried into the output).\n"
    "  A file of many curves has a column curve (the rows of one curve together)\n"
    "                    besides V and I, and optionally G and Tc (constant within a\n"
    "                    curve; Tc per curve or --cell-temperature with --Ns). It prints\n"
    "                    one CSV row per curve in input order: curve, G, Tc, each\n"
    "                    parameter and its standard error (name_se), rms, points,\n"
    "                    warnings and error (the reason, with the input's lines, for a\n"
    "                    curve that cannot be fitted; the exit code is then 1). --json:\n"
    "                    one JSON object per curve and line. Curves are fitted on every\n"
    "                    core and written in input order as they finish.\n"
    "\n"
    "Datasheets:\n"
    "  --datasheet FILE|- fits a module's single-diode model to each row of a CSV of module\n"
    "                    datasheets (\"-\": standard input): the CEC module library's layout\n"
    "                    (N_s, I_sc_ref, V_oc_ref, I_mp_ref, V_mp_ref, alpha_sc, beta_oc,\n"
    "                    gamma_r, Technology; its units and name rows skipped) or plain names\n"
    "                    (Ns, Isc, Voc, Imp, Vmp, alpha_sc, beta_voc, gamma_pmp). alpha_sc in\n"
    "                    A/K, beta_voc in V/K, gamma_pmp in %/K unless the value says \"%/K\".\n"
    "                    Writes one row per module: the inputs, IL_ref, I0_ref, Rs, Rsh_ref,\n"
    "                    a_ref, n, Adjust (from gamma_pmp), the six relative residuals of the\n"
    "                    exact model, warnings, and the error of a row without a model.\n"
    "                    Streamed like --batch; exit 1 when a row has no model.\n"
    "\n"
    "Module (a module of Ns cells under real sun, on the exact model):\n"
    "  --module FILE     the module's description: a JSON object or key=value lines with the\n"
    "                    keys IL_ref, I0_ref, Rs, Rsh_ref (\"inf\": no shunt), a_ref or n with\n"
    "                    Ns, alpha_sc, Adjust, material or EgRef and dEgdT, Np, Area, name (the\n"
    "                    CEC library's column names I_L_ref, I_o_ref, R_s, R_sh_ref, N_s, A_c,\n"
    "                    Technology are read as well).\n"
    "  Module options (each replaces the file's value; any of them alone selects a module):\n"
    "  --IL-ref A  --I0-ref A  --Rs OHM  --Rsh-ref OHM  --a-ref V  or  --n N --Ns CELLS\n"
    "  --alpha-sc A/K  --adjust %  --material c-Si|CdTe|CIGS|GaAs  --Eg-ref EV  --dEgdT 1/K\n"
    "  --area M2  --Np STRINGS\n"
    "                    With a module --Rs and --n are the module's (whole module; ideality\n"
    "                    per cell); --S, --Jo, --Jph, --Rsh and --T are a cell's and refused.\n"
    "  --irradiance G    W/m2 [1000]       --cell-temperature TC   degrees C [25]\n"
    "                    The module's nine figures at that condition: Isc, Voc, Pmax, FF,\n"
    "                    Efficiency (Pmax/(G x Area), %), Imp, Vmp, Roc, Rsc. --json adds the\n"
    "                    module, the condition and the five parameters there; --curve writes\n"
    "                    V,I with the current positive while delivering. The scan has no\n"
    "                    module form: --model exact only, no --chart.\n"
    "  --conditions FILE|-  a CSV (\"-\": standard input) with the columns G and Tc; one\n"
    "                    row per condition: G, Tc, the nine figures at full precision and an\n"
    "                    error column (\"line N: ...\") for a row that fails, the other rows\n"
    "                    going on. Streamed in input order.\n"
    "  --write-module FILE  also writes the module (with the options applied) as a JSON\n"
    "                    description that --module reads back to the same numbers.\n"
    "\n"
    "One datasheet (the same fit as --datasheet, for one module given as options):\n"
    "  --Isc A --Voc V --Imp A --Vmp V --Ns N --alpha-sc COEF --beta-voc COEF\n"
    "  [--gamma-pmp %/K] [--material c-Si|CdTe|CIGS|GaAs]\n"
    "                    alpha-sc in A/K and beta-voc in V/K, unless the text carries its\n"
    "                    unit: \"0.06%/K\" (also %/C) relative to Isc or Voc, \"0.0057 A/K\".\n"
    "                    Prints IL_ref (A), I0_ref (A), Rs (ohm), Rsh_ref (ohm), a_ref (V),\n"
    "                    n (per cell), Adjust (%, from gamma-pmp), alpha_sc (A/K), EgRef (eV),\n"
    "                    dEgdT (1/K), each the shortest text that reads back to the same\n"
    "                    number, then the relative residuals of the exact model (Isc, Voc,\n"
    "                    Imp, Vmp, Voc_hot, gamma_pmp) and any warning. --json: \"datasheet\"\n"
    "                    (the texts as given), \"parameters\", \"residuals\", \"warnings\",\n"
    "                    \"iterations\"; \"failure\" (with \"field\") when there is no model.\n"
    "  --write-module FILE  also writes the fitted module for --module.\n"
    "\n"
    "Exit status:\n"
    "  0  figures computed (in a batch: every row)\n"
    "  1  a bad parameter text or a failed calculation (its text on standard error, as the\n"
    "     window's failure box shows it), a batch with failed rows, or a file that cannot be\n"
    "     read or written (standard output included)\n"
    "  2  a usage error\n";

const char* const VersionText = "oriselle-cli " ORISELLE_VERSION "\n";
