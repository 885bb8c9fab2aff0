// Every streamed mode hands records to its workers and writes them in input
// order: whatever the number of workers and however the input arrives
// (whole, or in pieces that cut records apart), every record's output is the
// one it gets in a run of its own, in input order.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/subcommand.h"

namespace {

// An input handed out a few bytes at a time (1, 2, … 97, then again), so
// the reader often finds nothing buffered in the middle of a record.
class TPiecewiseInput : public std::streambuf {
public:
    explicit TPiecewiseInput(std::string text) : Text(std::move(text)) { setg(Text.data(), Text.data(), Text.data()); }

protected:
    int_type underflow() override
    {
        if (egptr() == Text.data() + Text.size())
            return traits_type::eof();
        Piece = Piece % 97 + 1;
        char* end = std::min(egptr() + Piece, Text.data() + Text.size());
        setg(egptr(), egptr(), end);
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string Text;
    std::size_t Piece = 0;
};

struct TModeRun {
    int Exit;
    std::string Out;
};

TModeRun RunMode(const std::vector<std::string>& args, std::istream& in, unsigned workers)
{
    TCliOptions options = ParseCliOptions(args);
    options.Workers = workers;
    std::ostringstream out, err;
    const int exit = options.Command->Run(options, TCliStreams{in, out, err});
    return {exit, out.str()};
}

TModeRun RunMode(const std::vector<std::string>& args, const std::string& input, unsigned workers)
{
    std::istringstream in(input);
    return RunMode(args, in, workers);
}

std::size_t LineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::vector<std::string> FileLines(const std::string& path)
{
    std::ifstream file(std::string(ORISELLE_SOURCE_DIR) + "/" + path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line + "\n");
    return lines;
}

struct TStreamedMode {
    const char* Name;
    std::vector<std::string> Args;
    std::string Head;                  // the lines before the records
    std::vector<std::string> Records;  // each a row or a curve, line ends included
};

// Rows of different cost and outcome across several of the batch's chunks:
// Rs 0 runs the search to its ceiling, n 0 and Jph 0.02 fail, "x" is no
// number, and one row lacks a field.
std::vector<std::string> BatchRows()
{
    std::vector<std::string> rows;
    for (int i = 0; i < 700; ++i) {
        const std::string n = i % 13 == 0 ? "0" : i % 11 == 0 ? "x" : std::to_string(1 + i % 3);
        const std::string jph = i % 17 == 0 ? "0.02" : "0.01";
        rows.push_back(std::to_string(250 + i % 200) + "," + (i % 5 == 0 ? "0" : "10") + "," + n +
                       (i == 333 ? "" : "," + jph) + "\n");
    }
    return rows;
}

// A day of conditions with rows that fail: no number, a negative
// irradiance, a field missing, a quote left open at the end.
std::vector<std::string> ConditionRows()
{
    std::vector<std::string> rows;
    const std::vector<std::string> day = FileLines("docs/day-conditions.csv");
    for (std::size_t i = 1; i < day.size(); i += 5)
        rows.push_back(day[i]);
    rows.insert(rows.begin() + 40, "abc,25\n");
    rows.insert(rows.begin() + 90, "-5,25\n");
    rows.insert(rows.begin() + 150, "800\n");
    rows.push_back("\"800,25\n");
    return rows;
}

// The library's first datasheets, with one whose Isc is no number.
std::vector<std::string> DatasheetRows()
{
    const std::vector<std::string> library = FileLines("bench/data/cec_sample.csv");
    std::vector<std::string> rows(library.begin() + 3, library.begin() + 40);
    std::string bad = rows[7];
    const std::size_t isc = [&] {
        std::size_t at = 0;
        for (int comma = 0; comma < 6; ++comma)
            at = bad.find(',', at) + 1;
        return at;
    }();
    bad.replace(isc, bad.find(',', isc) - isc, "x");
    rows.insert(rows.begin() + 12, bad);
    return rows;
}

// The curves of a file, one record each, with a curve of two points and
// one with a voltage that is no number.
std::vector<std::string> Curves()
{
    const std::vector<std::string> lines = FileLines("docs/model-curves.csv");
    std::vector<std::string> curves;
    std::string name;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string lineName = lines[i].substr(0, lines[i].find(','));
        if (lineName != name)
            curves.emplace_back();
        name = lineName;
        curves.back() += lines[i];
    }
    curves.insert(curves.begin() + 3, "short,0,5,1000,25\nshort,10,4,1000,25\n");
    std::string broken = curves[9];
    broken.replace(broken.find(',', broken.find('\n')) + 1, 1, "v");
    curves[9] = broken;
    return curves;
}

std::vector<TStreamedMode> StreamedModes()
{
    const std::string module = std::string(ORISELLE_SOURCE_DIR) + "/docs/example-module.json";
    const std::vector<std::string> library = FileLines("bench/data/cec_sample.csv");
    return {
        {"batch", {"batch", "-"}, "T,Rs,n,Jph\n", BatchRows()},
        {"batch exact", {"batch", "-", "--model", "exact"}, "T,Rs,n,Jph\n", BatchRows()},
        {"conditions", {"conditions", "-", "--module", module}, "G,Tc\n", ConditionRows()},
        // The library's header, units and variable names come first.
        {"datasheet", {"datasheet", "-"}, library[0] + library[1] + library[2], DatasheetRows()},
        {"fit", {"fit", "-", "--Ns", "60"}, "curve,V,I,G,Tc\n", Curves()},
    };
}

TEST(StreamedModes, EveryWayOfRunningGivesEachRecordsOwnResult)
{
    for (const TStreamedMode& mode : StreamedModes()) {
        SCOPED_TRACE(mode.Name);
        const std::string header = RunMode(mode.Args, mode.Head, 1).Out;
        ASSERT_FALSE(header.empty());
        // The reference: each record alone, after the same head and as many
        // blank lines as there were lines before it, so it keeps its line
        // numbers.
        std::string expected = header, input = mode.Head;
        bool anyFailed = false;
        for (const std::string& record : mode.Records) {
            const TModeRun alone =
                RunMode(mode.Args, mode.Head + std::string(LineCount(input) - LineCount(mode.Head), '\n') + record, 1);
            ASSERT_EQ(alone.Out.compare(0, header.size(), header), 0) << alone.Out;
            expected += alone.Out.substr(header.size());
            anyFailed = anyFailed || alone.Exit != 0;
            input += record;
        }
        ASSERT_TRUE(anyFailed);
        ASSERT_GT(LineCount(expected), LineCount(header) + mode.Records.size() / 2);

        for (unsigned workers : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << workers << " workers");
            const TModeRun whole = RunMode(mode.Args, input, workers);
            EXPECT_EQ(whole.Out, expected);
            EXPECT_EQ(whole.Exit, 1);
            TPiecewiseInput pieces(input);
            std::istream in(&pieces);
            const TModeRun piecewise = RunMode(mode.Args, in, workers);
            EXPECT_EQ(piecewise.Out, expected);
            EXPECT_EQ(piecewise.Exit, 1);
        }
    }
}

}  // namespace
