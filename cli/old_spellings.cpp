#include "cli/old_spellings.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "cli/module_options.h"
#include "cli/subcommand.h"

namespace {

// One option of an older command line: its name with "--", and its value
// when it has one.
struct TOldOption {
    std::string Name;
    std::optional<std::string> Value;
    bool Inline = false;  // written NAME=VALUE
};

// The flags; every other option takes a value.
bool IsFlag(std::string_view name)
{
    return name == "--help" || name == "--version" || name == "--json";
}

// An option only the module mode had (its value the module's).
bool IsModuleOption(std::string_view name)
{
    if (name == "--module" || name == "--conditions" || name == "--irradiance" || name == "--cell-temperature")
        return true;
    return std::any_of(ModuleParameterOptions.begin(), ModuleParameterOptions.end(), [&](const TModuleOption& o) {
        return name == "--" + std::string(o.Option) && o.Option != "Rs" && o.Option != "n";
    });
}

// An option that only a datasheet given as options had.
bool IsDatasheetOption(std::string_view name)
{
    constexpr std::array<std::string_view, 6> own{"--Isc", "--Voc", "--Imp", "--Vmp", "--beta-voc", "--gamma-pmp"};
    return std::find(own.begin(), own.end(), name) != own.end();
}

}  // namespace

std::vector<std::string> SubcommandArguments(const std::vector<std::string>& args)
{
    if (args.empty())
        return {std::string(Subcommands.front()->Name)};
    // A first word that is no option names a subcommand (or is a mistake
    // the subcommand table names); no older spelling began with one.
    if (!args.front().starts_with("-"))
        return args;

    // Options and their values as the old table read them: a value is the
    // next argument whatever it looks like, or the text after "=".
    std::vector<std::optional<TOldOption>> options;  // empty: a plain argument, kept as it is
    std::vector<std::string> plain;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!arg.starts_with("--") || arg.size() == 2) {
            options.emplace_back();
            plain.push_back(arg);
            continue;
        }
        TOldOption option;
        const std::size_t equals = arg.find('=');
        option.Name = arg.substr(0, equals);
        if (equals != std::string::npos) {
            option.Value = arg.substr(equals + 1);
            option.Inline = true;
        } else if (!IsFlag(option.Name) && i + 1 < args.size()) {
            option.Value = args[++i];
        }
        options.emplace_back(option);
        plain.emplace_back();
    }
    const auto given = [&](auto&& is) {
        return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o && is(o->Name); });
    };
    const auto named = [](std::string_view name) { return [name](std::string_view n) { return n == name; }; };
    // The tool's own flags, as the tool's table reads them (which also
    // refuses "--version=2").
    for (const char* flag : {"--help", "--version"})
        for (const auto& option : options)
            if (option && option->Name == flag)
                return {option->Inline ? option->Name + "=" + *option->Value : option->Name};

    // The mode, in the order the old table chose it, and the option that
    // carried its input.
    std::string command = "cell";
    std::string inputOption;
    if (given(IsDatasheetOption)) {
        command = "datasheet";
    } else if (given(named("--fit")) && given(IsModuleOption)) {
        // A module's curve: --Ns and its conditions go with the fit.
        command = "fit";
        inputOption = "--fit";
    } else if (given(named("--conditions"))) {
        command = "conditions";
        inputOption = "--conditions";
    } else if (given(IsModuleOption)) {
        command = "module";
        inputOption = "--module";
    } else {
        for (const char* mode : {"batch", "fit", "datasheet", "array"})
            if (given(named(std::string("--") + mode))) {
                command = mode;
                inputOption = std::string("--") + mode;
                break;
            }
    }

    std::vector<std::string> mapped{command};
    std::optional<std::string> input;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (!options[i]) {
            mapped.push_back(plain[i]);
            continue;
        }
        const TOldOption& option = *options[i];
        if (option.Name == inputOption) {
            if (!option.Value)
                throw EUsageError(option.Name + " needs a value");
            if (option.Value->empty())
                throw EUsageError(option.Name + " needs a file name");
            input = option.Value;  // the last one given wins
            continue;
        }
        // The old table took --model scan beside a fit, a datasheet or an
        // array, and --model exact beside a module, and ignored it.
        if (option.Name == "--model" && option.Value &&
            ((*option.Value == "scan" && (command == "fit" || command == "datasheet" || command == "array")) ||
             (*option.Value == "exact" && (command == "module" || command == "conditions"))))
            continue;
        if (option.Inline) {
            mapped.push_back(option.Name + "=" + *option.Value);
            continue;
        }
        mapped.push_back(option.Name);
        if (option.Value)
            mapped.push_back(*option.Value);
    }
    if (input) {
        mapped.push_back("--");
        mapped.push_back(*input);
    }
    return mapped;
}
