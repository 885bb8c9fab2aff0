// oriselle-cli against careless and hostile input: files are never
// clobbered by a run that computes nothing, every failed write is reported,
// JSON is always one valid object, nothing raw reaches a terminal, and a
// batch reads any input record by record.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <streambuf>
#include <thread>

#include "cli/batch.h"
#include "cli/csv.h"
#include "tests/cli/cli_run.h"

namespace {

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// --- files -------------------------------------------------------------------

TEST(HostileFiles, ARunThatComputesNothingLeavesEveryFileAsItWas)
{
    const std::string keepCsv = TempPath("keep.csv");
    const std::string keepPng = TempPath("keep.png");
    const std::string missingFolder = TempPath("no_such_folder/x.png");
    struct TCase {
        const char* what;
        std::vector<std::string> args;
        int exit;
    };
    const TCase cases[] = {
        {"bad text with a curve", {"--curve", keepCsv, "--S", "bogus"}, 1},
        {"bad text with a chart", {"--chart", keepPng, "--S", "bogus"}, 1},
        {"unopenable chart", {"--curve", keepCsv, "--chart", missingFolder}, 1},
        {"unopenable curve", {"--chart", keepPng, "--curve", missingFolder}, 1},
        {"usage error", {"--curve", keepCsv, "--chart", keepPng, "--T"}, 2},
        {"same file twice", {"--curve", keepCsv, "--chart", keepCsv}, 2},
        {"failure before the first point", {"--curve", keepCsv, "--chart", keepPng, "--T", "0"}, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(keepCsv, "precious csv\n");
        WriteFile(keepPng, "precious png\n");
        const TRun run = RunTool(c.args);
        EXPECT_EQ(run.Exit, c.exit) << run.Err;
        EXPECT_EQ(ReadFile(keepCsv), "precious csv\n");
        EXPECT_EQ(ReadFile(keepPng), "precious png\n");
    }
    // Nothing is left beside them either.
    for (const auto& entry : std::filesystem::directory_iterator(TempFolder()))
        EXPECT_EQ(entry.path().filename().string().find("keep.csv."), std::string::npos);
}

TEST(HostileFiles, AFailureAfterTheFirstPointKeepsThePointsMade)
{
    const std::string curve = TempPath("partial.csv");
    const std::string chart = TempPath("partial.png");
    WriteFile(curve, "old\n");
    WriteFile(chart, "old\n");
    const TRun run = RunTool({"--Jph", "0.02", "--curve", curve, "--chart", chart});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(Lines(ReadFile(curve)).size(), 1201u);
    EXPECT_EQ(ReadFile(chart).substr(1, 3), "PNG");
}

TEST(HostileFiles, AReplacedFileKeepsItsPermissions)
{
    const std::string path = TempPath("private.csv");
    WriteFile(path, "old\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    EXPECT_EQ(RunTool({"--curve", path}).Exit, 0);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(Lines(ReadFile(path)).size(), 1201u);
}

TEST(HostileFiles, OutputsThatAreNotRegularFiles)
{
    // A device or a pipe cannot be replaced whole: refused by name, and
    // left as it was.
    const std::string fifo = TempPath("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = ::testing::TempDir();
    const std::string notReplaced = ", which cannot be replaced whole; \"-\" writes to standard output.\n";
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/null", "it is a device" + notReplaced},
        {fifo, "it is a pipe" + notReplaced},
        {folder, "it is a directory.\n"},
    };
    for (const auto& [path, reason] : cases) {
        const TRun curve = RunTool({"--curve", path});
        EXPECT_EQ(curve.Exit, 1);
        EXPECT_EQ(curve.Err, "cannot write the curve to '" + path + "': " + reason);
    }
    struct stat info {};
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    ASSERT_EQ(stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    const TRun batch = RunTool({"--batch", folder});
    EXPECT_EQ(batch.Exit, 1);
    EXPECT_EQ(batch.Err, "cannot read the batch input '" + folder + "': it is a directory.\n");
}

// A stream whose every write fails, as standard output on a full disk or a
// closed descriptor does.
class TFailingBuffer : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// A folder of its own holding a module, conditions and an array
// description, so a test can see every file in it.
struct TFileFixture {
    std::filesystem::path Folder;
    std::string Module, Conditions, Array;

    explicit TFileFixture(const std::string& name) : Folder(TempPath(name))
    {
        std::filesystem::create_directories(Folder);
        const std::filesystem::path docs = std::filesystem::path(ORISELLE_SOURCE_DIR) / "docs";
        Module = Copy(docs / "example-module.json", "m.json");
        Array = Copy(docs / "array-shaded-module.json", "a.json");
        Conditions = Path("c.csv");
        WriteFile(Conditions, "G,Tc\n800,40\n1000,25\n");
    }
    std::string Path(const std::string& name) const { return (Folder / name).string(); }
    std::string Copy(const std::filesystem::path& from, const std::string& name) const
    {
        std::filesystem::copy_file(from, Path(name));
        return Path(name);
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST(HostileFiles, NoOutputNamesAnInputOrAnotherOutput)
{
    const TFileFixture files("same_files");
    const std::string absoluteModule = std::filesystem::absolute(files.Module).string();
    const std::string link = files.Path("link.json");
    std::filesystem::create_symlink("m.json", link);
    const std::string hard = files.Path("hard.json");
    std::filesystem::create_hard_link(files.Module, hard);
    const std::string other = files.Path("x.out");
    const std::string lostModule = "names the --module file '" + files.Module + "', which would be lost";
    struct TCase {
        std::vector<std::string> Args;
        std::string Message;
    };
    const TCase cases[] = {
        {{"conditions", files.Conditions, "--module", files.Module, "--write-module", files.Conditions},
         "--write-module names the input '" + files.Conditions + "', which would be lost"},
        // The older spelling reads the same options.
        {{"--module", files.Module, "--conditions", files.Conditions, "--write-module", files.Conditions},
         "--write-module names the input"},
        {{"module", files.Module, "--write-module", other, "--curve", other},
         "--curve and --write-module name the same file '" + other + "'"},
        {{"module", files.Module, "--curve", absoluteModule}, "--curve " + lostModule},
        {{"module", files.Module, "--curve", link}, "--curve " + lostModule},
        {{"module", files.Module, "--write-module", hard}, "--write-module " + lostModule},
        {{"--module", files.Module, "--curve", files.Folder.string() + "/./m.json"}, "--curve " + lostModule},
        {{"array", files.Array, "--curve", files.Array}, "--curve names the input '" + files.Array + "'"},
        {{"--array", files.Array, "--curve", files.Array}, "--curve names the input"},
    };
    const std::string moduleText = ReadFile(files.Module);
    const std::string arrayText = ReadFile(files.Array);
    const std::string conditionsText = ReadFile(files.Conditions);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        const TRun run = RunTool(c.Args);
        EXPECT_EQ(run.Exit, 2);
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
    }
    EXPECT_EQ(ReadFile(files.Module), moduleText);
    EXPECT_EQ(ReadFile(files.Array), arrayText);
    EXPECT_EQ(ReadFile(files.Conditions), conditionsText);
    EXPECT_FALSE(std::filesystem::exists(other));
}

TEST(HostileFiles, AFailedRunWritesNoOutput)
{
    const TFileFixture files("failed_runs");
    const std::string module = files.Path("out.json");
    const std::string curve = files.Path("out.csv");
    WriteFile(files.Path("bad.csv"), "G,Tc\n800,40\n800,-300\n");
    struct TCase {
        const char* What;
        std::vector<std::string> Args;
        std::string Message;
    };
    const TCase cases[] = {
        {"a bad condition after the module is read",
         {"module", files.Module, "--irradiance", "abc", "--write-module", module, "--curve", curve},
         "G must be a number"},
        {"a row that fails",
         {"conditions", files.Path("bad.csv"), "--module", files.Module, "--write-module", module},
         "the module file '" + module + "' is not written, as the run failed"},
        {"the last output cannot be made",
         {"module", files.Module, "--write-module", module, "--curve", files.Path("no_such_folder/out.csv")},
         "cannot write the curve"},
        {"the first output cannot be made",
         {"module", files.Module, "--write-module", files.Module + "/out.json", "--curve", curve},
         "cannot write the module file"},
    };
    const std::vector<std::string> before = files.Names();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const TRun run = RunTool(c.Args);
        EXPECT_EQ(run.Exit, 1);
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        // No output and no temporary file beside it.
        EXPECT_EQ(files.Names(), before);
    }
    // The same run with a good condition writes both.
    EXPECT_EQ(RunTool({"module", files.Module, "--write-module", module, "--curve", curve}).Exit, 0);
    EXPECT_EQ(ReadFile(module).front(), '{');
    EXPECT_EQ(Lines(ReadFile(curve)).size(), 1002u);
}

TEST(HostileFiles, AFailedWriteToStandardOutputIsAFailure)
{
    const std::vector<std::string> cases[] = {{}, {"--json"}, {"--curve", "-"}, {"--batch", "-"}, {"--help"},
                                              {"--json", "--S", "bogus"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.empty() ? "(none)" : args.front());
        std::istringstream in("T\n300\n");
        TFailingBuffer failing;
        std::ostream out(&failing);
        std::ostringstream err;
        EXPECT_EQ(RunCli(args, in, out, err), 1);
        EXPECT_NE(err.str().find("cannot write to standard output"), std::string::npos) << err.str();
    }
}

// --- output forms ------------------------------------------------------------

QJsonObject ParsedJson(const std::string& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    EXPECT_TRUE(document.isObject()) << text;
    return document.object();
}

TEST(HostileOutput, JsonIsOneObjectAlsoWhenTheCalculationFails)
{
    struct TCase {
        std::vector<std::string> args;
        const char* failureClass;
        const char* message;
        int points;
    };
    const TCase cases[] = {
        {{"--S", "bogus"}, "EConvertError", "'bogus' は浮動小数点数ではありません.", 0},
        {{"--T", "1e400"}, "EOverflow", "浮動小数点数のオーバーフロー.", 0},
        {{"--Jph", "0.02"}, "EZeroDivide", "0 による浮動小数点数除算.", 1200},
        {{"--T", "0"}, "EZeroDivide", "0 による浮動小数点数除算.", 0},
        {{"--Jo", "0", "--Rs", "100", "--n", "1e-3"}, "EInvalidOp", "不正な浮動小数点数演算命令.", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        std::vector<std::string> args = c.args;
        args.push_back("--json");
        const TRun run = RunTool(args);
        EXPECT_EQ(run.Exit, 1);
        EXPECT_EQ(run.Err, std::string(c.message) + "\n");
        const QJsonObject json = ParsedJson(run.Out);
        EXPECT_FALSE(json.contains("figures"));
        EXPECT_EQ(json["failure"]["class"].toString().toStdString(), c.failureClass);
        EXPECT_EQ(json["failure"]["message"].toString().toStdString(), c.message);
        EXPECT_EQ(json["points"].toInt(), c.points);
        EXPECT_TRUE(json["evaluations"].isDouble());
        EXPECT_TRUE(json["inputs"].isObject());
    }
}

// True when the text holds a byte that a terminal would act on: any control
// character but the line feed.
bool HasRawControl(const std::string& text)
{
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\n') || c == 0x7F)
            return true;
    return false;
}

TEST(HostileOutput, ControlCharactersNeverReachATerminalRaw)
{
    const std::string title = "\x1b]0;pwned\a\x1b[2J";
    struct TCase {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        const char* escape;  // how the first control character shows
        bool inOutput;       // in the batch's error column rather than on standard error
    };
    const TCase cases[] = {
        {"parameter text", {"--S", title}, "", "\\x1b", false},
        {"usage error", {"--" + title}, "", "\\x1b", false},
        {"file name", {"--curve", TempPath("no_such_folder/") + title}, "", "\\x1b", false},
        {"batch header", {"--batch", "-"}, title + "\n1\n", "\\x1b", false},
        {"batch row", {"--batch", "-"}, "S,T\n" + title + ",\"\xC2\x9B" "2J\"\n", "\\x1b", true},
        {"malformed batch row", {"--batch", "-"}, "S,T\n1" + title + ",\"\n", "\\x1b", true},
        {"C1 control", {"--S", "\xC2\x9B" "2J"}, "", "\\xc2\\x9b", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TRun run = RunTool(c.args, c.input);
        EXPECT_NE(run.Exit, 0);
        // The batch's CSV keeps its own line ends and nothing else.
        for (const std::string& stream : {run.Err, run.Out}) {
            EXPECT_FALSE(HasRawControl(stream)) << stream;
            EXPECT_EQ(stream.find("\xC2\x9B"), std::string::npos);
        }
        EXPECT_NE((c.inOutput ? run.Out : run.Err).find(c.escape), std::string::npos);
    }
    EXPECT_EQ(RunTool({"--S", "\x1b"}).Err, "'\\x1b' は浮動小数点数ではありません.\n");
}

TEST(HostileOutput, JsonStaysValidUtf8)
{
    const std::string texts[] = {"\xff\xfe", "a\xC3", "\xED\xA0\x80", "\x1b[2J", "\"\\", "\xC2\x9B", "日本"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const TRun run = RunTool({"--S", text, "--json"});
        EXPECT_EQ(run.Exit, 1);
        EXPECT_FALSE(HasRawControl(run.Out));
        const QJsonObject json = ParsedJson(run.Out);
        const QString read = json["inputs"]["S"].toString();
        if (text == "日本" || text == "\"\\" || text == "\x1b[2J" || text == "\xC2\x9B")
            EXPECT_EQ(read.toStdString(), text);  // valid text comes back as it was
        else
            EXPECT_TRUE(read.contains(QChar(0xFFFD)));
    }
}

TEST(HostileOutput, HelpSaysWhoseEvaluationsAreCounted)
{
    const TRun run = RunTool({"cell", "--help"});
    EXPECT_NE(run.Out.find("evaluations this program made"), std::string::npos);
    EXPECT_NE(run.Out.find("the scan's count is larger"), std::string::npos);
}

// --- the decimal separator ---------------------------------------------------

TEST(HostileSeparator, CommaMeansSemicolonsBetweenFields)
{
    const std::string path = TempPath("comma.csv");
    const TRun run = RunTool({"--decimal", ",", "--S", "0,5", "--curve", path});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const std::vector<std::string> lines = Lines(ReadFile(path));
    ASSERT_EQ(lines.size(), 1201u);
    EXPECT_EQ(lines[0], "V;I");
    EXPECT_EQ(lines[1].substr(0, 5), "-0,2;");
    EXPECT_EQ(lines[1].find('.'), std::string::npos);

    // 0,5 under the header S;T is S = 0.5 with T from its start text, never
    // S = 0 and T = 5.
    const TRun batch = RunTool({"--batch", "-", "--decimal", ","}, "S;T\n0,5;300\n");
    ASSERT_EQ(batch.Exit, 0) << batch.Err;
    EXPECT_EQ(Lines(batch.Out)[1].substr(0, 6), "0,5;1e");
}

// --- batch records -----------------------------------------------------------

TEST(HostileBatch, EveryRecordIsReportedWithItsLine)
{
    struct TCase {
        const char* what;
        std::string input;
        std::vector<std::string> errors;  // the error column of each output row
    };
    const TCase cases[] = {
        {"unterminated quote", "T,n\n300,1\n\"300,1\n300,1\n",
         {"", "line 3: the row is not valid CSV: a quote in field 1 is never closed.", ""}},
        {"byte order mark", "\xEF\xBB\xBFT\n300\n", {""}},
        {"CR-only line ends", "T,n\r300,1\r310,1\r", {"", ""}},
        {"NUL byte", std::string("T\n3\0" "00\n300\n", 11),
         {"line 2: the row is not valid CSV: field 1 holds a NUL byte.", ""}},
        {"too few fields", "T,n\n300\n\n300,1\n",
         {"line 2: the row has 1 field where the header has 2 columns.", ""}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TRun run = RunTool({"--batch", "-"}, c.input);
        std::istringstream out(run.Out);
        const std::vector<TCsvRecord> rows = ReadCsv(out);
        ASSERT_EQ(rows.size(), c.errors.size() + 1) << run.Out;
        for (std::size_t i = 0; i < c.errors.size(); ++i)
            EXPECT_EQ(rows[i + 1].Fields.back(), c.errors[i]);
    }
    // A malformed row keeps the texts that could be read.
    const TRun run = RunTool({"--batch", "-"}, "T,n\n310\n");
    std::istringstream out(run.Out);
    const std::vector<TCsvRecord> rows = ReadCsv(out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].Fields[6], "310");
}

// An input that hands out its first row, then waits (up to a limit) until
// that row's result has been written before it ends: a batch that writes
// only at the end of its input would wait the whole limit.
class TSlowInput : public std::streambuf {
public:
    TSlowInput(std::string first, std::function<bool()> firstRowWritten)
        : First(std::move(first)), FirstRowWritten(std::move(firstRowWritten))
    {
        setg(First.data(), First.data(), First.data() + First.size());
    }

    bool SawResultBeforeEnd = false;

protected:
    int_type underflow() override
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (FirstRowWritten()) {
                SawResultBeforeEnd = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return traits_type::eof();
    }

private:
    std::string First;
    std::function<bool()> FirstRowWritten;
};

// Output shared between the batch's writer thread and the test.
class TWatchedOutput : public std::streambuf {
public:
    std::size_t Lines()
    {
        const std::lock_guard lock(Mutex);
        return LineCount;
    }

protected:
    int_type overflow(int_type c) override
    {
        const std::lock_guard lock(Mutex);
        if (c == '\n')
            ++LineCount;
        return c;
    }

private:
    std::mutex Mutex;
    std::size_t LineCount = 0;
};

TEST(HostileBatch, RowsComeOutBeforeTheInputEnds)
{
    TWatchedOutput watched;
    std::ostream out(&watched);
    TSlowInput slow("T\n300\n", [&] { return watched.Lines() >= 2; });
    std::istream in(&slow);
    EXPECT_EQ(RunBatch(in, out, '.', nullptr), 0u);
    EXPECT_TRUE(slow.SawResultBeforeEnd);
    EXPECT_EQ(watched.Lines(), 2u);
}

} // namespace
