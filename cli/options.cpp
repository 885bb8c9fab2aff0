#include "cli/options.h"

#include <algorithm>
#include <string_view>

namespace {

// One "--name" or "--name=value" argument, split.
struct TOptionArgument {
    std::string_view Name;             // without the leading "--"
    std::optional<std::string> Value;  // the text after "=", if any
};

TOptionArgument SplitOption(std::string_view arg)
{
    arg.remove_prefix(2);
    const std::size_t equals = arg.find('=');
    if (equals == std::string_view::npos)
        return {arg, std::nullopt};
    return {arg.substr(0, equals), std::string(arg.substr(equals + 1))};
}

std::optional<std::size_t> ParameterIndex(std::string_view name)
{
    const auto found = std::find(ParameterNames.begin(), ParameterNames.end(), name);
    if (found == ParameterNames.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - ParameterNames.begin());
}

void RejectConflicts(const TCliOptions& options)
{
    if (options.BatchPath && (options.ParameterGiven || options.Json || options.CurvePath || options.ChartPath))
        throw EUsageError("--batch takes its parameters from its input and goes with --decimal only");
    // Standard output can carry one thing only.
    if (options.Json && options.CurvePath == "-")
        throw EUsageError("--json and --curve - both want standard output");
    if (options.ChartPath == "-")
        throw EUsageError("--chart needs a file name");
}

} // namespace

TCliOptions ParseCliOptions(const std::vector<std::string>& args)
{
    TCliOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0 || arg.size() == 2)
            throw EUsageError("unexpected argument '" + arg + "'");
        auto [name, value] = SplitOption(arg);

        if (name == "help" || name == "version" || name == "json") {
            if (value)
                throw EUsageError("--" + std::string(name) + " takes no value");
            (name == "help" ? options.Help : name == "version" ? options.Version : options.Json) = true;
            continue;
        }

        const std::optional<std::size_t> parameter = ParameterIndex(name);
        if (!parameter && name != "decimal" && name != "curve" && name != "chart" && name != "batch")
            throw EUsageError("unknown option '--" + std::string(name) + "'");
        // The value is the next argument whatever it looks like, so a text
        // may begin with "-" or a blank.
        if (!value) {
            if (i + 1 == args.size())
                throw EUsageError("--" + std::string(name) + " needs a value");
            value = args[++i];
        }

        if (parameter) {
            options.Texts[*parameter] = *value;
            options.ParameterGiven = true;
        } else if (name == "decimal") {
            if (value->size() != 1)
                throw EUsageError("--decimal needs exactly one character, not '" + *value + "'");
            options.Separator = value->front();
        } else {
            if (value->empty())
                throw EUsageError("--" + std::string(name) + " needs a file name");
            (name == "curve" ? options.CurvePath : name == "chart" ? options.ChartPath : options.BatchPath) = *value;
        }
    }
    RejectConflicts(options);
    return options;
}

const char* const UsageText =
    "Usage: oriselle-cli [--S TEXT] [--Jo TEXT] [--Jph TEXT] [--Rs TEXT] [--Rsh TEXT] [--n TEXT] [--T TEXT]\n"
    "                    [--decimal C] [--json] [--curve FILE|-] [--chart FILE.png]\n"
    "       oriselle-cli --batch FILE|- [--decimal C]\n"
    "       oriselle-cli --help | --version\n";

const char* const HelpText =
    "oriselle-cli: the I-V characteristic of a solar cell from the single-diode model,\n"
    "computed as the Oriselle window computes it, without the window.\n"
    "\n"
    // One line per form, the later ones led by "or:", as help2man reads
    // them for the manual page's synopsis.
    "Usage: oriselle-cli [--PARAMETER TEXT]... [--decimal C] [--json] [--curve FILE|-] [--chart FILE.png]\n"
    "  or:  oriselle-cli --batch FILE|- [--decimal C]\n"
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
    "  --decimal C   the decimal separator of the texts and of the figure texts [.]; the start\n"
    "                text of S is written with \".\", so with another separator give --S too\n"
    "\n"
    "Output (standard output):\n"
    "  The nine figures Isc, Voc, Pmax, FF, Efficiency, Imax, Vmax, Roc, Rsc, one per line:\n"
    "  the name, a tab and the text the window shows (\"\xE2\x80\x94\" for a figure without a value).\n"
    "\n"
    "  --json            instead, one JSON object: \"inputs\" (the seven texts as given),\n"
    "                    \"figures\" (each with \"value\", full precision or null when it has no\n"
    "                    value or is not finite, and \"text\", as the window shows it) and\n"
    "                    \"evaluations\" (model evaluations of the sweep).\n"
    "  --curve FILE|-    the 1200 sweep points as CSV with the header V,I, shortest round-trip\n"
    "                    numbers, written as the sweep runs, also when it fails. With \"-\" the\n"
    "                    curve goes to standard output and the figures are not printed.\n"
    "  --chart FILE.png  the 300 x 300 chart as the window shows it after its first\n"
    "                    calculation; also written when the calculation fails.\n"
    "\n"
    "Batch:\n"
    "  --batch FILE|-    reads a CSV (\"-\": standard input) whose header names any of the seven\n"
    "                    parameters; columns it does not name keep their start texts. Writes\n"
    "                    one CSV row per input row: the seven texts, the nine figures at full\n"
    "                    precision (empty without a value) and an error column with the\n"
    "                    failure text of a row that failed. Rows run in parallel; the output\n"
    "                    keeps the input order. Progress goes to standard error when it is a\n"
    "                    terminal.\n"
    "\n"
    "Exit status:\n"
    "  0  figures computed (in a batch: every row)\n"
    "  1  a bad parameter text or a failed calculation (its text on standard error, as the\n"
    "     window's failure box shows it), a batch with failed rows, or a file that cannot be\n"
    "     read or written\n"
    "  2  a usage error\n";

const char* const VersionText = "oriselle-cli " ORISELLE_VERSION "\n";
