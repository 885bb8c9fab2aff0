#include "cli/options.h"

#include <sstream>

#include "cli/old_spellings.h"
#include "cli/output_file.h"
#include "cli/subcommand.h"
#include "text/safe_text.h"

namespace {

constexpr const char* ToolIntro =
    "oriselle-cli: the I-V characteristic of a solar cell from the single-diode model,\n"
    "computed as the Oriselle window computes it, without the window.\n";

constexpr const char* ExitStatusText =
    "Exit status:\n"
    "  0  success (in a streamed input: every row)\n"
    "  1  a bad parameter text or a failed calculation (its text on standard error, as the\n"
    "     window's failure box shows it), rows that failed, or a file that cannot be read or\n"
    "     written (standard output included)\n"
    "  2  a usage error\n";

// Column where an option's description starts in --help.
constexpr std::size_t HelpColumn = 22;

// One option's lines in --help: its name and value, then its description
// (lines already broken as they should stand) under HelpColumn.
std::string OptionHelp(const CLI::Option& option)
{
    std::string head = "  ";
    if (option.get_positional()) {
        head += option.get_type_name();
    } else {
        head += option.get_name(false, true);
        if (option.get_items_expected_max() > 0)
            head += " " + option.get_type_name();
    }
    std::string text;
    std::istringstream lines(option.get_description());
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        if (first && head.size() < HelpColumn)
            text += head + std::string(HelpColumn - head.size(), ' ') + line + '\n';
        else if (first)
            text += head + '\n' + std::string(HelpColumn, ' ') + line + '\n';
        else
            text += std::string(HelpColumn, ' ') + line + '\n';
        first = false;
    }
    return first ? head + '\n' : text;
}

std::string CommandUsage(const TSubcommand& command)
{
    return "oriselle-cli " + std::string(command.Name) + " " + std::string(command.Usage);
}

// The table of one subcommand, its options declared into options.
std::unique_ptr<CLI::App> CommandTable(const TSubcommand& command, TCliOptions& options)
{
    std::unique_ptr<CLI::App> table = MakeOptionTable("oriselle-cli");
    CLI::App* own = table->add_subcommand(std::string(command.Name), std::string(command.Summary));
    own->set_help_flag();
    own->allow_extras(true);
    AddFlagOption(*own, "help", options.Help, "shows these options");
    command.Declare(*own, options);
    return table;
}

} // namespace

void AddDecimalOption(CLI::App& table, TCliOptions& options)
{
    AddTextOption(
        table, "decimal",
        [&options](const std::string& value) {
            // Exactly the separators the window can have: one that cannot
            // otherwise stand in a number, so no text changes its meaning.
            if (value.size() != 1 || !IsUsableDecimalSeparator(value.front()))
                throw EUsageError("--decimal needs one ASCII character that cannot stand in a number (not a digit, "
                                  "sign, e, E, blank or control character), not '" + value + "'");
            options.Separator = value.front();
        },
        "the decimal separator of the texts and of the numbers written [.]: one ASCII\n"
        "character that cannot stand in a number (not a digit, sign, e, E, blank or\n"
        "control character). With \",\" the CSV files separate their fields with \";\",\n"
        "as spreadsheets do, and write their numbers with \",\"")
        ->type_name("C");
}

void AddJsonOption(CLI::App& table, TCliOptions& options, const std::string& description)
{
    AddFlagOption(table, "json", options.Json, description);
}

void AddCurveOption(CLI::App& table, TCliOptions& options, const std::string& description)
{
    AddTextOption(
        table, "curve",
        [&options](const std::string& value) {
            if (value.empty())
                throw EUsageError("--curve needs a file name");
            options.CurvePath = value;
        },
        description)
        ->type_name("FILE|-");
}

void AddModelOption(CLI::App& table, TCliOptions& options, const std::string& description)
{
    AddTextOption(
        table, "model",
        [&options](const std::string& value) {
            if (value == "scan")
                options.Model = TModelChoice::Scan;
            else if (value == "exact")
                options.Model = TModelChoice::Exact;
            else if (value == "both")
                options.Model = TModelChoice::Both;
            else
                throw EUsageError("--model is scan, exact or both, not '" + value + "'");
        },
        description)
        ->type_name("M");
}

void AddVoltagesOption(CLI::App& table, TCliOptions& options, const std::string& description)
{
    AddTextOption(
        table, "voltages",
        [&options](const std::string& value) {
            options.Voltages = value;
            options.VoltagesGiven = true;
        },
        description)
        ->type_name("SPEC");
}

void AddInputArgument(CLI::App& table, TCliOptions& options, const std::string& description)
{
    table.add_option_function<std::string>(
             "input",
             [&options](const std::string& value) {
                 if (value.empty())
                     throw EUsageError("the input needs a file name (\"-\": standard input)");
                 options.InputPath = value;
             },
             description)
        ->type_name("FILE|-");
}

void RequireInput(const TCliOptions& options)
{
    if (!options.InputPath)
        throw EUsageError(std::string(options.Command->Name) + " needs its input: a file name, or \"-\" for "
                          "standard input");
}

namespace {

// A file the command line names: what names it in messages ("--curve",
// "the input") and whether the run writes it.
struct TNamedFile {
    std::string Name;
    std::string Path;
    bool Written = false;
};

// Every file of the options, standard input and output ("-") aside.
std::vector<TNamedFile> NamedFiles(const TCliOptions& options)
{
    std::vector<TNamedFile> files;
    const auto add = [&](const std::string& name, const std::optional<std::string>& path, bool written) {
        if (path && *path != "-")
            files.push_back({name, *path, written});
    };
    add("the input", options.InputPath, false);
    for (const std::string& path : options.InputPaths)
        add("the input", path, false);
    add("--module", options.ModulePath, false);
    const auto named = [&](const char* name) {
        const auto found = options.NamedTexts.find(name);
        return found == options.NamedTexts.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    add("--coefficients", named("coefficients"), false);
    add("--curve", options.CurvePath, true);
    add("--chart", options.ChartPath, true);
    add("--write-module", options.WriteModulePath, true);
    add("--write", named("write"), true);
    add("--curves", named("curves"), true);
    return files;
}

// Throws EUsageError when an output names an input or another output, by
// any spelling (a link, "./", another folder's ".."): the run would lose
// the input, or one output would replace the other.
void RequireDistinctFiles(const TCliOptions& options)
{
    const std::vector<TNamedFile> files = NamedFiles(options);
    for (std::size_t i = 0; i < files.size(); ++i)
        for (std::size_t j = i + 1; j < files.size(); ++j) {
            const TNamedFile& a = files[i];
            const TNamedFile& b = files[j];
            if (!(a.Written || b.Written) || !SameFile(a.Path, b.Path))
                continue;
            const TNamedFile& output = b.Written ? b : a;
            const TNamedFile& other = b.Written ? a : b;
            if (other.Written)
                throw EUsageError(other.Name + " and " + output.Name + " name the same file '" + output.Path + "'");
            throw EUsageError(output.Name + " names " + (other.Name.starts_with("--") ? "the " + other.Name + " file" : other.Name) +
                              " '" + other.Path + "', which would be lost");
        }
}

}  // namespace

TCliOptions ParseCliOptions(const std::vector<std::string>& args)
{
    const std::vector<std::string> spelled = SubcommandArguments(args);
    TCliOptions options;
    const TSubcommand* command = FindSubcommand(spelled.front());
    if (!command) {
        // The tool's own options; anything else names no subcommand.
        const std::unique_ptr<CLI::App> table = MakeOptionTable("oriselle-cli");
        AddFlagOption(*table, "help", options.Help);
        AddFlagOption(*table, "version", options.Version);
        if (!spelled.front().starts_with("--"))
            throw EUsageError("unknown subcommand '" + spelled.front() + "'");
        ParseCommandLine(*table, spelled);
        return options;
    }
    options.Command = command;
    const std::unique_ptr<CLI::App> table = CommandTable(*command, options);
    ParseCommandLine(*table->get_subcommand(std::string(command->Name)),
                     std::vector<std::string>(spelled.begin() + 1, spelled.end()));
    if (!options.Help && command->Check)
        command->Check(options);
    if (!options.Help)
        RequireDistinctFiles(options);
    return options;
}

std::string UsageText(const std::vector<std::string>& args)
{
    const TSubcommand* command = nullptr;
    try {
        command = FindSubcommand(SubcommandArguments(args).front());
    } catch (const EUsageError&) {
        // An older spelling that names its mode but not its input.
    }
    if (command)
        return "Usage: " + CommandUsage(*command) + "\nTry 'oriselle-cli " + std::string(command->Name) +
               " --help' for more.\n";
    std::string text = "Usage: oriselle-cli SUBCOMMAND [OPTION]...   (";
    for (const TSubcommand* each : Subcommands)
        text += std::string(each->Name) + (each == Subcommands.back() ? ")\n" : ", ");
    return text + "Try 'oriselle-cli --help' for more.\n";
}

std::string HelpText(const TSubcommand* command)
{
    if (!command) {
        std::string text = std::string(ToolIntro) + "\n" +
                           // One line per form, the later ones led by "or:", as
                           // help2man reads them for the manual page's synopsis.
                           "Usage: oriselle-cli SUBCOMMAND [OPTION]...\n"
                           "  or:  oriselle-cli SUBCOMMAND --help\n"
                           "  or:  oriselle-cli --help | --version\n"
                           "\n"
                           "Subcommands:\n";
        for (const TSubcommand* each : Subcommands) {
            const std::string name = "  " + std::string(each->Name);
            text += name + (name.size() < 14 ? std::string(14 - name.size(), ' ') : "\n" + std::string(14, ' ')) +
                    std::string(each->Summary) + '\n';
        }
        // Each subcommand's options by name, from its table.
        text += "\nOptions of each subcommand:\n";
        for (const TSubcommand* each : Subcommands) {
            TCliOptions scratch;
            const std::unique_ptr<CLI::App> table = CommandTable(*each, scratch);
            std::string line = "  " + std::string(each->Name) + ":";
            for (const CLI::Option* option : table->get_subcommand(std::string(each->Name))->get_options()) {
                const std::string name =
                    option->get_positional() ? option->get_type_name() : option->get_name(false, true);
                if (line.size() + 1 + name.size() > 88) {
                    text += line + '\n';
                    line = std::string(4 + each->Name.size(), ' ');
                }
                line += " " + name;
            }
            text += line + '\n';
        }
        text += "\n"
                "'oriselle-cli SUBCOMMAND --help' shows a subcommand's options. Without a subcommand\n"
                "the options are the cell's (oriselle-cli --T 350). The spellings of earlier versions\n"
                "(--batch FILE, --fit FILE, --module FILE, --conditions FILE, --datasheet FILE,\n"
                "--array FILE, --Isc ...) are read as before.\n"
                "\n";
        return text + ExitStatusText;
    }
    TCliOptions scratch;
    const std::unique_ptr<CLI::App> table = CommandTable(*command, scratch);
    const CLI::App& own = *table->get_subcommand(std::string(command->Name));
    std::string text = "Usage: " + CommandUsage(*command) + "\n\n" + std::string(command->Description) + "\n";
    std::string arguments, options;
    for (const CLI::Option* option : own.get_options())
        (option->get_positional() ? arguments : options) += OptionHelp(*option);
    if (!arguments.empty())
        text += "Input:\n" + arguments + "\n";
    text += "Options:\n" + options + "\n";
    return text + ExitStatusText;
}

const char* const VersionText = "oriselle-cli " ORISELLE_VERSION "\n";
