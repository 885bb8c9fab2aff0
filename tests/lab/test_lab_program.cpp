// The lab program's command line, run as a process: its own arguments are
// read as given, before Qt could take texts such as "-platform" for its own.
#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct TRun {
    int ExitCode;
    QString Out, Err;
};

TRun RunLab(const QStringList& arguments)
{
    QProcess lab;
    lab.start(ORISELLE_LAB_PROGRAM, arguments);
    EXPECT_TRUE(lab.waitForFinished(20000));
    return {lab.exitCode(), QString::fromUtf8(lab.readAllStandardOutput()),
            QString::fromUtf8(lab.readAllStandardError())};
}

TEST(LabProgram, ReadsItsArgumentsAsGivenAndExplainsItsUsage)
{
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* out; // in standard output, or "" for none
        const char* err; // in standard error
    } const cases[] = {
        {{"--help"}, 0, "Usage: oriselle-lab", ""},
        {{"--Rs", "1", "-h"}, 0, "Usage: oriselle-lab", ""},
        // Qt would take "-platform" with "--Jo" as its plugin and abort, and
        // drop "-reverse"; read as texts, the second file is what is wrong.
        {{"--S", "-platform", "--Jo", "-reverse", "--Rs", "-h", "a.csv", "b.csv"}, 2, "", "b.csv"},
        // A control character in an argument is shown, not obeyed.
        {{"--bad\x1b[2J"}, 2, "", "\\x1b[2J"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const TRun run = RunLab(c.arguments);
        EXPECT_EQ(run.ExitCode, c.exitCode) << run.Err.toStdString();
        EXPECT_TRUE(run.Out.contains(c.out)) << run.Out.toStdString();
        EXPECT_TRUE(run.Err.contains(c.err)) << run.Err.toStdString();
        EXPECT_FALSE(run.Err.contains('\x1b'));
    }
}

}  // namespace
