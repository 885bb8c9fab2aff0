// The classic window's way into the lab: its chart's one context entry.
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "ui/about_box.h"
#include "ui/form1.h"
#include "ui/lab_launch.h"
#include "ui/paint_box.h"

namespace {

// The seven texts sit in the order S, Jo, Jph, Rs, Rsh, n, T, so index 3 is Rs. Its "-1" must stay
// an argument of its own after "--Rs", although it begins with a dash like an option.
TEST(LabArguments, AreTheSevenTextsAsOptionsInBoxOrder)
{
    TParameterTexts texts = StartParameterTexts();
    texts[3] = "-1";
    const QStringList expected{"--S", "0.5", "--Jo", "1e-13", "--Jph", "10e-3", "--Rs",
                               "-1",  "--Rsh", "50000", "--n", "1", "--T", "300"};
    EXPECT_EQ(LabArguments(texts), expected);
}

TEST(ClassicChartMenu, OffersOneEntryThatStartsTheLabWithTheBoxTexts)
{
    // A stand-in program on PATH; nothing is really started.
    QTemporaryDir folder;
    const QString program = folder.filePath(LabProgramName);
    {
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        // The execute right is needed for a search of PATH to accept the file as a program.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", folder.path().toUtf8() + ":" + path);
    QString startedProgram;
    QStringList startedArguments;
    // The starter in force is kept so that it can be put back; the one set here refers to locals
    // of this test.
    const TLabStarter previous = SetLabStarter([&](const QString& started, const QStringList& arguments) {
        startedProgram = started;
        startedArguments = arguments;
        return true;
    });

    Form1 = new TForm1();
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    Form1->Edit3->setText("0.035");

    QStringList entries;
    // Set up before the call that opens the menu. It must run while the menu is open, as the
    // entries are read straight after that call returns.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            entries << action->text();
        // Down moves to the first entry and Return chooses it.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    Form1->PaintBox1ContextMenu(QPoint(10, 10));

    EXPECT_EQ(entries, QStringList{"Oriselle Lab で開く…"});
    // The starter gets the full path, so the search of PATH comes before it.
    EXPECT_EQ(startedProgram, program);
    // Positions 4 and 5 are the third name and value pair; the edited text arrives, not the start
    // text.
    EXPECT_EQ(startedArguments.mid(4, 2), (QStringList{"--Jph", "0.035"}));
    EXPECT_EQ(startedArguments.size(), 14);

    delete Form1;
    Form1 = nullptr;
    // The starter and PATH are shared by the whole process, so later tests depend on both being
    // put back.
    SetLabStarter(previous);
    qputenv("PATH", path);
}

// A stand-in lab on PATH that writes its arguments, one a line, to a file
// and then runs this shell line.
class StandInLab {
public:
    explicit StandInLab(const QString& then)
    {
        Program = Folder.filePath(LabProgramName);
        QFile file(Program);
        // EXPECT and not ASSERT, because ASSERT returns from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The shell's printf repeats its format for each argument, and the quoted "$@" keeps an
        // argument with blanks in one piece.
        file.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + Folder.filePath("arguments") + "'\n" + then + "\n").toUtf8());
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Path = qgetenv("PATH");
        qputenv("PATH", Folder.path().toUtf8() + ":" + Path);
    }
    ~StandInLab() { qputenv("PATH", Path); }
    StandInLab(const StandInLab&) = delete;
    StandInLab& operator=(const StandInLab&) = delete;

    QStringList Arguments() const
    {
        QFile file(Folder.filePath("arguments"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // The newline after the last argument would otherwise add an empty entry.
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir Folder;
    QString Program;
    QByteArray Path;
};

TEST(OpenInLab, PassesTextsThatLookLikeQtOptionsAsTheyStandAndReportsALabThatEndsAtOnce)
{
    // QApplication takes options such as -reverse and -platform for itself, so these texts would
    // show any loss on the way.
    TParameterTexts texts = StartParameterTexts();
    texts[0] = "-reverse";
    texts[1] = "-platform";
    texts[6] = "--style=x";
    struct Case {
        const char* then;
        bool reported;
    } const cases[] = {{"exit 2", true}, {"sleep 4", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.then);
        StandInLab lab(c.then);
        bool ended = false;
        ASSERT_TRUE(OpenInLab(texts, [&] { ended = true; }));
        QTest::qWait(LabStartGraceMs + 500);
        EXPECT_EQ(ended, c.reported);
        EXPECT_EQ(lab.Arguments(), LabArguments(texts));
    }
}

}  // namespace
