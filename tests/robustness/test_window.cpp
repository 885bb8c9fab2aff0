// The real window under whatever may be typed or pasted into its boxes:
// random texts in every input box and Calculate clicked again and again.
// The window keeps working, each failing click shows exactly one message,
// and the output boxes change only when a calculation succeeds. A thousand
// calculations in one window leave no growth behind.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "plot/calculation.h"
#include "tests/support/null_surface.h"
#include "tests/support/window_fixtures.h"
#include "text/cell_texts.h"

namespace {

const char* const InputNames[] = {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit7"};
const char* const OutputNames[] = {"Edit8",  "Edit9",  "Edit10", "Edit11", "Edit12",
                                   "Edit13", "Edit14", "Edit15", "Edit16"};

// Texts that read as numbers. Kept to values whose sweeps are quick: the
// core's own robustness test covers the slow corners of the double range.
const char* const NumberTexts[] = {
    "0.5", "1e-13", "10e-3", "10", "50000", "1", "300", " 300 ", "+.5", "5.", ".", "1e", "0", "-0", "-1",
    "0.02", "1000", "2", "1e-300", "1e300", "1e-400", "3e-12", "0.3", "250",
};

// Texts that do not, or that overflow: empty, blanks, control characters,
// other separators, full-width digits, right-to-left marks and overrides,
// emoji. No NUL: it cannot be typed, and the message that quotes it is a C
// string to the display, so it would end there.
const char* const OddTexts[] = {
    "", " ", "\t1", "1\t", "\r\n", "\x01", "\x7f", "1,5", "1 000", "0x10", "1e5000", "1e400", "-1e400",
    "\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93",  // full-width 123
    "\xe2\x80\x8f" "1",                      // right-to-left mark, 1
    "1\xe2\x80\x8f",
    "\xe2\x80\xae" "300",                    // right-to-left override
    "\xf0\x9f\x98\x80",                      // emoji
    "1\xf0\x9f\x98\x80",
    "E5", "-", "+", "..", "1e+-5", "nan", "inf", "INF", "\xe8\xa8\x88\xe7\xae\x97",  // 計算
};

// Builds one box's text: mostly the box's start text, so that about
// half the clicks get through the sweep, otherwise another number, an odd
// piece, now and then two pieces joined or a very long run.
class TTextDraw {
public:
    explicit TTextDraw(std::uint64_t seed) : Random(seed) {}

    QString Next(std::size_t box)
    {
        const int kind = Pick(40);
        if (kind == 0)  // the longer one is cut to the box's 32767 characters
            return QString(Pick(2) ? 5000 : 70000, QChar(Pick(2) ? '9' : 'x'));
        std::string text = kind < 26   ? StartTexts[box]
                           : kind < 36 ? NumberTexts[Pick(std::size(NumberTexts))]
                                       : OddTexts[Pick(std::size(OddTexts))];
        if (Pick(30) == 0)
            text += OddTexts[Pick(std::size(OddTexts))];
        return QString::fromStdString(text);
    }

    // True for about one call in four.
    bool Sometimes() { return Pick(4) == 0; }

private:
    int Pick(std::size_t count) { return std::uniform_int_distribution<int>(0, static_cast<int>(count) - 1)(Random); }

    std::mt19937_64 Random;
};

// What a click on these texts must give: the nine output texts, or the one
// failure text shown. Worked out without the window, by the calculation on a
// surface that keeps nothing.
struct TExpected {
    std::optional<std::vector<QString>> Outputs;
    QString Shown;
};

TExpected Expect(const std::vector<std::string>& texts)
{
    TParameterTexts boxes;
    std::copy(texts.begin(), texts.end(), boxes.begin());
    TNullSurface surface;
    const TCalculationOutcome outcome = TryCalculate(boxes, '.', &surface);
    if (!outcome.Figures) {
        // A refused text is quoted in the message, as it stands in its box.
        if (outcome.Failure->Class == "EConvertError") {
            std::vector<std::string> quoted;
            for (const std::string& text : texts)
                quoted.push_back("'" + text + "' は浮動小数点数ではありません.");
            EXPECT_THAT(quoted, ::testing::Contains(outcome.Failure->Message));
        }
        return {std::nullopt, QString::fromStdString(outcome.Failure->Message)};
    }
    std::vector<QString> outputs;
    for (const std::string& text : FormatCellFigures(*outcome.Figures, '.'))
        outputs.push_back(QString::fromStdString(text));
    return {outputs, {}};
}

class WindowRobustness : public FakeSeparatorWindowTest {
protected:
    static QLineEdit* Edit(const char* name) { return Form1->findChild<QLineEdit*>(name); }

    static void Click() { QTest::mouseClick(Form1->Button1, Qt::LeftButton); }

    template <std::size_t N>
    static std::vector<QString> Texts(const char* const (&names)[N])
    {
        std::vector<QString> texts;
        for (const char* name : names)
            texts.push_back(Edit(name)->text());
        return texts;
    }

    // Random texts in the boxes and a click, again and again; each click
    // must give the figures of the calculation or its one message.
    void ClickRandomTexts(std::uint64_t seed, int clicks)
    {
        TTextDraw draw(seed);
        int succeeded = 0, badText = 0;
        for (int click = 0; click < clicks; ++click) {
            // A new text in some of the boxes, the others as they were; now
            // and then all of them back to their start texts first, so that
            // good texts come together often enough to reach the figures.
            const bool restart = draw.Sometimes();
            for (std::size_t box = 0; box < std::size(InputNames); ++box) {
                if (restart)
                    Edit(InputNames[box])->setText(StartTexts[box]);
                if (click == 0 || draw.Sometimes())
                    Edit(InputNames[box])->setText(draw.Next(box));
            }
            const std::vector<QString> inputs = Texts(InputNames);
            std::vector<std::string> typed;
            for (const QString& text : inputs)
                typed.push_back(text.toStdString());
            const TExpected expected = Expect(typed);
            const std::vector<QString> before = Texts(OutputNames);
            Failures.Shown.clear();

            Click();

            SCOPED_TRACE(QStringList(inputs.begin(), inputs.end()).join(" | ").left(300).toStdString());
            EXPECT_EQ(Texts(InputNames), inputs);
            if (expected.Outputs) {
                ++succeeded;
                EXPECT_TRUE(Failures.Shown.empty());
                EXPECT_EQ(Texts(OutputNames), *expected.Outputs);
            } else {
                badText += expected.Shown.startsWith("'");
                ASSERT_EQ(Failures.Shown.size(), 1u);
                EXPECT_EQ(Failures.Shown[0].Text, expected.Shown);
                EXPECT_EQ(Texts(OutputNames), before);
            }
            if (HasFailure())
                return;
        }
        std::printf("%d clicks: %d with figures, %d refused a text, %d failed in the sweep\n", clicks, succeeded,
                    badText, clicks - succeeded - badText);

        // Still working: the start texts give the reference figures.
        for (std::size_t i = 0; i < std::size(InputNames); ++i)
            Edit(InputNames[i])->setText(StartTexts[i]);
        Failures.Shown.clear();
        Click();
        EXPECT_TRUE(Failures.Shown.empty());
        EXPECT_EQ(Texts(OutputNames)[0], "0.004999");
        EXPECT_TRUE(Form1->isVisible());
        EXPECT_TRUE(Form1->isEnabled());
    }

    TFailureRecorder Failures;
};

// Clicks in the long run; ORISELLE_WINDOW_CLICKS overrides it (the sanitizer
// build clicks fewer times).
int Clicks()
{
    if (const char* text = std::getenv("ORISELLE_WINDOW_CLICKS"))
        return std::max(1, std::atoi(text));
    return 1000;
}

// The long run: CTest label deep.
class DeepWindowRobustness : public WindowRobustness {};

TEST_F(DeepWindowRobustness, RandomTextsGiveFiguresOrExactlyOneMessage)
{
    ClickRandomTexts(42, Clicks());
}

// The everyday sample, from a seed of its own.
TEST_F(WindowRobustness, RandomTextsGiveFiguresOrExactlyOneMessage)
{
    ClickRandomTexts(43, std::min(100, Clicks()));
}

// Resident memory of this process in bytes (Linux).
long ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * 4096;
}

int CountObjects(const QObject* root)
{
    return static_cast<int>(root->findChildren<QObject*>().size());
}

TEST_F(WindowRobustness, AThousandCalculationsLeaveNoGrowth)
{
    // Warm-up: fonts, glyph caches and the chart's image settle first.
    for (int i = 0; i < 20; ++i)
        Click();
    const int objects = CountObjects(Form1);
    const int topLevel = static_cast<int>(QApplication::topLevelWidgets().size());
    const long resident = ResidentBytes();

    // A failing click after every second calculation, so that the failure
    // path is repeated as well.
    for (int i = 0; i < 1000; ++i) {
        Click();
        if (i % 2 == 0) {
            Edit("Edit7")->setText("bad");
            Click();
            Edit("Edit7")->setText("300");
        }
    }
    EXPECT_EQ(Failures.Shown.size(), 500u);
    EXPECT_EQ(CountObjects(Form1), objects);
    EXPECT_EQ(static_cast<int>(QApplication::topLevelWidgets().size()), topLevel);
    // AddressSanitizer keeps freed memory in quarantine, so resident memory
    // says nothing there; LeakSanitizer checks at exit instead.
#if !defined(__SANITIZE_ADDRESS__)
    const long growth = ResidentBytes() - resident;
    std::printf("resident memory grew by %ld KiB over 1000 calculations and 500 failures\n", growth / 1024);
    EXPECT_LT(growth, 1024 * 1024);
#endif
}

}  // namespace
