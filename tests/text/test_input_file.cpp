#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "text/input_file.h"

namespace {

// The one rule for opening an input: "-" is standard input, a path must be
// a regular file; the others are refused before anything is read (a FIFO
// would wait for a writer, a device might never end).
TEST(TInput, RefusesWhatIsNotARegularFile)
{
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / ("oriselle_input_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string fifo = (folder / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct TCase {
        std::string path;
        std::string message;
    };
    const TCase cases[] = {
        {folder.string(), "cannot read the batch input '" + folder.string() + "': it is a directory"},
        {fifo, "cannot read the batch input '" + fifo + "': it is a FIFO, not a regular file"},
        {"/dev/zero", "cannot read the batch input '/dev/zero': it is a device, not a regular file"},
        {(folder / "none.csv").string(),
         "cannot read the batch input '" + (folder / "none.csv").string() + "': No such file or directory"},
    };
    std::istringstream standardInput("never read");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            TInput input(c.path, standardInput, "the batch input");
            ADD_FAILURE() << "opened";
        } catch (const EInputError& failure) {
            EXPECT_EQ(failure.what(), c.message);
        }
    }
    std::filesystem::remove_all(folder);
}

TEST(TInput, ReadsStandardInputAndFilesWithinTheirLimit)
{
    std::istringstream standardInput("12345678");
    TInput fromStandard("-", standardInput, "the module file");
    EXPECT_EQ(fromStandard.Name(), "standard input");
    try {
        fromStandard.ReadAll(4);
        ADD_FAILURE() << "read past the limit";
    } catch (const EInputError& failure) {
        EXPECT_EQ(std::string(failure.what()), "the module file on standard input is larger than 4 bytes");
    }

    const std::string path = ::testing::TempDir() + "oriselle_input_" + std::to_string(::getpid()) + ".txt";
    std::ofstream(path) << "V,I\n";
    TInput file(path, standardInput, "the measured curve");
    EXPECT_EQ(file.ReadAll(std::size_t{1} << 20), "V,I\n");
    std::remove(path.c_str());
}

TEST(ByteSizeText, NamesTheLimitInItsUnit)
{
    EXPECT_EQ(ByteSizeText(std::size_t{64} << 20), "64 MB");
    EXPECT_EQ(ByteSizeText(std::size_t{1} << 30), "1 GB");
    EXPECT_EQ(ByteSizeText(1536), "1536 bytes");
    EXPECT_EQ(LineTooLongText(3), "line 3 is longer than 1 MB, the longest line read");
}

}  // namespace
