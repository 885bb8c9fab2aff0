#include "cli/cli.h"

#include <new>

#include "cli/options.h"
#include "cli/output_file.h"
#include "cli/subcommand.h"
#include "text/failure_text.h"
#include "text/safe_text.h"

int RunCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
           bool errIsTerminal)
{
    try {
        const TCliOptions options = ParseCliOptions(args);
        if (options.Help) {
            out << HelpText(options.Command);
            RequireWritten(out);
            return 0;
        }
        if (options.Version) {
            out << VersionText;
            return 0;
        }
        TRunOutputs outputs;
        const int exit = options.Command->Run(options, TCliStreams{in, out, err, outputs, errIsTerminal});
        if (exit == 0) {
            outputs.Commit();
        } else {
            for (const std::string& file : outputs.Uncommitted())
                err << "oriselle-cli: " << EscapeControls(file) << " is not written, as the run failed\n";
        }
        return exit;
    } catch (const EUsageError& failure) {
        // Messages quote what was given: escaped, so nothing in it acts on
        // the terminal.
        err << "oriselle-cli: " << EscapeControls(failure.what()) << '\n' << UsageText(args);
        return 2;
    } catch (const std::bad_alloc&) {
        // Memory ran out, the machine's or a limit's (ulimit): said in
        // words, where the library's own text would be "std::bad_alloc".
        // Nothing is written, as outputs are put in place only on success.
        out.flush();
        err << "oriselle-cli: out of memory: the run needs more memory than it may use here\n";
        return 1;
    } catch (const std::exception& failure) {
        out.flush();
        err << EscapeControls(FailureText(failure.what())) << '\n';
        return 1;
    } catch (...) {
        // Nothing of ours throws anything else; a foreign exception still
        // ends in a message and an exit code, never in std::terminate.
        out.flush();
        err << "oriselle-cli: an unexpected failure\n";
        return 1;
    }
}
