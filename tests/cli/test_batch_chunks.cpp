// The batch hands rows on in chunks: whatever the number of workers and
// however the input arrives (whole, or in pieces that cut rows apart), every
// row's result is the one it gets in a batch of its own, in input order.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/batch.h"

namespace {

// An input handed out a few bytes at a time (1, 2, … 97, then again), so
// the reader often finds nothing buffered in the middle of a row.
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

struct TBatchRun {
    std::string Out;
    std::size_t Failed;
};

TBatchRun RunFrom(std::istream& in, TModelChoice model, unsigned threads)
{
    std::ostringstream out;
    const std::size_t failed = RunBatch(in, out, '.', nullptr, model, threads);
    return {out.str(), failed};
}

TBatchRun RunWhole(const std::string& input, TModelChoice model, unsigned threads)
{
    std::istringstream in(input);
    return RunFrom(in, model, threads);
}

TEST(BatchChunks, EveryWayOfRunningGivesEachRowsOwnResult)
{
    const std::string header = "T,Rs,n,Jph\n";
    // Rows of different cost and outcome across several chunks: Rs 0 runs
    // the search to its ceiling, n 0 and Jph 0.02 fail, "x" is no number,
    // and one row lacks a field.
    std::vector<std::string> rows;
    for (int i = 0; i < 700; ++i) {
        const std::string n = i % 13 == 0 ? "0" : i % 11 == 0 ? "x" : std::to_string(1 + i % 3);
        const std::string jph = i % 17 == 0 ? "0.02" : "0.01";
        rows.push_back(std::to_string(250 + i % 200) + "," + (i % 5 == 0 ? "0" : "10") + "," + n +
                       (i == 333 ? "" : "," + jph) + "\n");
    }
    std::string input = header;
    for (const std::string& row : rows)
        input += row;

    for (TModelChoice model : {TModelChoice::Scan, TModelChoice::Exact}) {
        SCOPED_TRACE(model == TModelChoice::Scan ? "scan" : "exact");
        // The reference: each row alone, after the same header line.
        std::string expected;
        std::size_t expectedFailed = 0;
        for (const std::string& row : rows) {
            const TBatchRun alone = RunWhole(header + row, model, 1);
            const std::size_t headerEnd = alone.Out.find('\n') + 1;
            if (expected.empty())
                expected = alone.Out.substr(0, headerEnd);
            expected += alone.Out.substr(headerEnd);
            expectedFailed += alone.Failed;
        }
        ASSERT_GT(expectedFailed, 0u);
        // The single runs numbered each row's line 2; only the lacking
        // row's message names its line.
        const std::string lineOfAlone = "line 2: the row has 3 fields";
        const std::size_t at = expected.find(lineOfAlone);
        ASSERT_NE(at, std::string::npos);
        expected.replace(at, 6, "line " + std::to_string(333 + 2));

        for (unsigned threads : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << threads << " workers");
            const TBatchRun whole = RunWhole(input, model, threads);
            EXPECT_EQ(whole.Out, expected);
            EXPECT_EQ(whole.Failed, expectedFailed);
            TPiecewiseInput pieces(input);
            std::istream in(&pieces);
            const TBatchRun piecewise = RunFrom(in, model, threads);
            EXPECT_EQ(piecewise.Out, expected);
            EXPECT_EQ(piecewise.Failed, expectedFailed);
        }
    }
}

}  // namespace
