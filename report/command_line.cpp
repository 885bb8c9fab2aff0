#include "report/command_line.h"

#include <algorithm>
#include <string_view>

std::unique_ptr<CLI::App> MakeOptionTable(const std::string& program)
{
    auto table = std::make_unique<CLI::App>(program, program);
    table->set_help_flag();
    table->allow_extras(true);
    return table;
}

CLI::Option* AddTextOption(CLI::App& table, const std::string& name, std::function<void(const std::string&)> take,
                           const std::string& description)
{
    CLI::Option* option = table.add_option_function<std::string>("--" + name, std::move(take), description);
    option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)->type_name("TEXT");
    return option;
}

CLI::Option* AddFlagOption(CLI::App& table, const std::string& name, bool& given, const std::string& description)
{
    return table.add_flag("--" + name, given, description)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

void AddParameterOptions(CLI::App& table, TParameterTexts& texts, std::function<void(std::size_t)> given)
{
    for (std::size_t i = 0; i < ParameterNames.size(); ++i)
        AddTextOption(table, std::string(ParameterNames[i]), [&texts, given, i](const std::string& text) {
            texts[i] = text;
            if (given)
                given(i);
        });
}

void ParseCommandLine(CLI::App& table, const std::vector<std::string>& args)
{
    // CLI11 would take "--Rs --json" as two options and "--Rsh=" as a
    // request for the next argument; here the value is always the next
    // argument (or the text after "="), whatever it looks like, so a text may
    // begin with "-" or be empty. CLI11 gets each option and its value as
    // separate arguments, which it then reads literally.
    std::vector<std::string> plain;
    std::vector<std::string> positionals;  // handed over after "--", so CLI11 reads them as they stand
    const bool hasPositionals = !table.get_options([](const CLI::Option* o) { return o->get_positional(); }).empty();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--" && hasPositionals) {
            // Everything after "--" is positional, whatever it looks like.
            positionals.insert(positionals.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (!arg.starts_with("--") || arg.size() == 2) {
            // "-" alone is a file name: standard input.
            if (!hasPositionals || (arg.starts_with("-") && arg != "-"))
                throw EUsageError("unexpected argument '" + arg + "'");
            positionals.push_back(arg);
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const CLI::Option* option = table.get_option_no_throw(name);
        if (!option || option->get_positional())
            throw EUsageError("unknown option '" + name + "'");
        const bool takesValue = option->get_items_expected_max() > 0;
        plain.push_back(name);
        if (!takesValue) {
            if (equals != std::string::npos)
                throw EUsageError(name + " takes no value");
            continue;
        }
        if (equals != std::string::npos)
            plain.push_back(arg.substr(equals + 1));
        else if (i + 1 < args.size())
            plain.push_back(args[++i]);
        else
            throw EUsageError(name + " needs a value");
    }

    if (!positionals.empty()) {
        plain.push_back("--");
        plain.insert(plain.end(), positionals.begin(), positionals.end());
    }
    // CLI11 reads its arguments from the back.
    std::reverse(plain.begin(), plain.end());
    try {
        table.parse(plain);
    } catch (const CLI::ParseError& failure) {
        throw EUsageError(failure.what());
    }
    // Left over: a positional argument beyond those the table takes.
    // CLI11 keeps the "--" it was given among them.
    for (const std::string& extra : table.remaining())
        if (extra != "--" || positionals.empty())
            throw EUsageError("unexpected argument '" + extra + "'");
}
