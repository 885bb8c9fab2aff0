// A long batch streams: memory stays flat however many rows go through, and
// every row comes out once, in order. Deep: it runs a few hundred thousand
// calculations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>

#include "cli/batch.h"

namespace {

// The process's resident memory in kB, from /proc.
long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// An input of rows made as they are read, never held whole.
class TGeneratedRows : public std::streambuf {
public:
    explicit TGeneratedRows(long rows) : Rows(rows) { Line = "T,n\n"; Start(); }

protected:
    int_type underflow() override
    {
        if (Made >= Rows)
            return traits_type::eof();
        ++Made;
        // Different rows of different cost, some failing.
        Line = std::to_string(250 + Made % 200) + "," + (Made % 7 == 0 ? "0" : std::to_string(1 + Made % 3)) + "\n";
        Start();
        return traits_type::to_int_type(*gptr());
    }

private:
    void Start() { setg(Line.data(), Line.data(), Line.data() + Line.size()); }

    long Rows;
    long Made = 0;
    std::string Line;
};

// Output that keeps only counts, sampling the memory as rows come out.
class TCountingOutput : public std::streambuf {
public:
    long Lines = 0;
    long MemoryAtWarmUp = 0;
    long PeakMemory = 0;
    bool Ordered = true;

protected:
    int_type overflow(int_type c) override
    {
        Current += static_cast<char>(c);
        if (c == '\n') {
            if (Lines > 0) {
                // The T column comes first after S, Jo, Jph, Rs, Rsh, n: check the order.
                std::istringstream fields(Current);
                std::string field;
                for (int i = 0; i < 7; ++i)
                    std::getline(fields, field, ',');
                Ordered = Ordered && field == std::to_string(250 + Lines % 200);
            }
            ++Lines;
            Current.clear();
            if (Lines % 5000 == 0) {
                const long memory = ResidentKilobytes();
                if (Lines == 20000)
                    MemoryAtWarmUp = memory;
                PeakMemory = std::max(PeakMemory, memory);
            }
        }
        return c;
    }

private:
    std::string Current;
};

TEST(BatchStream, MemoryStaysFlatOverALongInput)
{
    const long rows = 200000;
    TGeneratedRows generated(rows);
    std::istream in(&generated);
    TCountingOutput counting;
    std::ostream out(&counting);
    RunBatch(in, out, '.', nullptr);
    EXPECT_EQ(counting.Lines, rows + 1);
    EXPECT_TRUE(counting.Ordered);
    // Once the pipeline is full, further rows add nothing that stays: a few
    // MB of slack for the allocator, far below what holding 200,000 rows
    // and their results would take (about 150 MB).
    EXPECT_LT(counting.PeakMemory - counting.MemoryAtWarmUp, 8 * 1024);
}

} // namespace
