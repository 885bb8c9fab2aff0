/*
 * Checks the main window as a user meets it: start texts, fonts, the place of each control,
 * keyboard handling and the chart area. The tests reach the window through the global Form1 and
 * its named controls, and drive it with simulated keys and clicks. The Controls table is the one
 * record of the layout; it is compared with the window in both directions, so a control that is
 * missing and one that is not listed both fail. Focus tests build on Edit1 holding the focus at
 * the start.
 */
#include "ui/form1.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <map>

#include "ui/paint_box.h"
#include "tests/support/window_fixtures.h"

namespace {

using Form1Test = WindowTest;

// Gives "(none)" when no widget has the focus, so a lost focus shows up as a readable mismatch and
// not as a null access.
QString FocusName()
{
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QString("(none)");
}

TEST_F(Form1Test, WindowTitlePlacementAndFont)
{
    EXPECT_EQ(Form1->windowTitle(), "Form1");
    EXPECT_EQ(Form1->size(), QSize(688, 453));
    EXPECT_EQ(Form1->pos(), QPoint(228, 234));
    EXPECT_TRUE(Form1->font().families().contains("ＭＳ Ｐゴシック"));
    EXPECT_EQ(Form1->font().pixelSize(), 12);
    // Whichever of the two fonts the machine has, the labels get one of them.
    const QString used = QFontInfo(Form1->Label1->font()).family();
    EXPECT_TRUE(used == "ＭＳ Ｐゴシック" || used == "IPAPGothic") << used.toStdString();
}

TEST_F(Form1Test, StartTexts)
{
    const QLineEdit* inputs[] = {Form1->Edit1, Form1->Edit2, Form1->Edit3, Form1->Edit4, Form1->Edit5, Form1->Edit6, Form1->Edit7};
    const char* inputTexts[] = {"0.5", "1e-13", "10e-3", "10", "50000", "1", "300"};
    for (std::size_t i = 0; i < std::size(inputs); ++i)
        EXPECT_EQ(inputs[i]->text(), inputTexts[i]) << inputs[i]->objectName().toStdString();

    const QLineEdit* outputs[] = {Form1->Edit8, Form1->Edit9, Form1->Edit10, Form1->Edit11, Form1->Edit12,
                                  Form1->Edit13, Form1->Edit14, Form1->Edit15, Form1->Edit16};
    // Until something is calculated an output box shows its own object name, so Edit8 reads
    // "Edit8". These boxes are also open to typing.
    for (const QLineEdit* output : outputs) {
        EXPECT_EQ(output->text(), output->objectName());
        EXPECT_FALSE(output->isReadOnly());
    }
}

TEST_F(Form1Test, Edit1HasTheFocusAtStart)
{
    EXPECT_EQ(FocusName(), "Edit1");
}

TEST_F(Form1Test, ChartAreaShowsTheBackgroundUntilDrawnOn)
{
    const QColor background = Form1->palette().color(QPalette::Window);
    const QImage shown = Form1->grab(Form1->PaintBox1->geometry()).toImage();
    // grab() gives device pixels, so this size holds at a device pixel ratio of 1.
    ASSERT_EQ(shown.size(), QSize(300, 300));
    // ASSERT stops at the first wrong pixel; EXPECT could report up to 90,000 of them.
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            ASSERT_EQ(shown.pixelColor(x, y), background) << x << ", " << y;
}

// What is drawn must live in the paint box's image and not just on the screen, or hiding the
// window would lose it.
TEST_F(Form1Test, ChartSurvivesRepaints)
{
    TPlotSurface& canvas = Form1->PaintBox1->Canvas();
    EXPECT_EQ(Form1->PaintBox1->Image().size(), QSize(300, 300));
    canvas.PlotPixel(10, 20, clRed);
    // Hiding and showing again makes the window paint itself anew from what it has stored.
    Form1->hide();
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    const QImage shown = Form1->grab().toImage();
    // The paint box stands at (350, 80), so its pixel (10, 20) is (360, 100) in the window. The
    // neighbour at (361, 100) must still be background, which shows that a single pixel was drawn.
    EXPECT_EQ(shown.pixelColor(350 + 10, 80 + 20), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(350 + 11, 80 + 20), Form1->palette().color(QPalette::Window));
}

// Position, size and start caption of each control.
struct ControlRow {
    const char* name;
    const char* className;
    int left, top, width, height;
    // Null means the control has no caption to compare; "" means the caption is compared and must
    // be empty, as for Label27.
    const char* caption;
};

// Rows are looked up by name, so their order carries no meaning. A control added to the window
// needs a row here, or the check for unlisted children fails.
const ControlRow Controls[] = {
    {"Label1", "QLabel", 72, 32, 11, 12, "S "},
    {"Label2", "QLabel", 72, 56, 17, 12, "Jo "},
    {"Label3", "QLabel", 72, 88, 23, 12, "Jph "},
    {"Label4", "QLabel", 72, 120, 14, 12, "Rs"},
    {"Label5", "QLabel", 72, 144, 20, 12, "Rsh"},
    {"Label6", "QLabel", 80, 192, 6, 12, "n"},
    {"Label7", "QLabel", 72, 224, 11, 12, "T "},
    {"Edit1", "QLineEdit", 96, 32, 25, 20, "0.5"},
    {"Edit2", "QLineEdit", 96, 56, 49, 20, "1e-13"},
    {"Edit3", "QLineEdit", 96, 80, 41, 20, "10e-3"},
    {"Edit4", "QLineEdit", 96, 112, 33, 20, "10"},
    {"Edit5", "QLineEdit", 96, 144, 49, 20, "50000"},
    {"Edit6", "QLineEdit", 96, 184, 33, 20, "1"},
    {"Edit7", "QLineEdit", 96, 216, 33, 20, "300"},
    {"Button1", "QPushButton", 240, 72, 75, 25, "計算"},
    {"PaintBox1", "TPaintBox", 350, 80, 300, 300, nullptr},
    {"Label8", "QLabel", 32, 264, 15, 12, "Isc"},
    {"Label9", "QLabel", 32, 288, 20, 12, "Voc"},
    {"Label10", "QLabel", 24, 312, 28, 12, "Pmax"},
    {"Label11", "QLabel", 32, 336, 16, 12, "F.F"},
    {"Label12", "QLabel", 8, 360, 48, 12, "変換効率"},
    {"Edit8", "QLineEdit", 56, 264, 57, 20, "Edit8"},
    {"Edit9", "QLineEdit", 56, 288, 57, 20, "Edit9"},
    {"Edit10", "QLineEdit", 56, 312, 57, 20, "Edit10"},
    {"Edit11", "QLineEdit", 56, 336, 57, 20, "Edit11"},
    {"Edit12", "QLineEdit", 56, 360, 57, 20, "Edit12"},
    {"Label13", "QLabel", 128, 40, 34, 12, "[cm^2]"},
    {"Label14", "QLabel", 152, 64, 48, 12, "[A/cm^2]"},
    {"Label15", "QLabel", 144, 88, 48, 12, "[A/cm^2]"},
    {"Edit13", "QLineEdit", 56, 384, 57, 20, "Edit13"},
    {"Edit14", "QLineEdit", 56, 408, 57, 20, "Edit14"},
    {"Label16", "QLabel", 24, 384, 24, 12, "Imax"},
    {"Label17", "QLabel", 24, 416, 29, 12, "Vmax"},
    {"Label18", "QLabel", 168, 272, 20, 12, "Roc"},
    {"Label19", "QLabel", 168, 296, 20, 12, "Rsc"},
    {"Edit15", "QLineEdit", 192, 264, 57, 20, "Edit15"},
    {"Edit16", "QLineEdit", 192, 296, 57, 20, "Edit16"},
    {"Label21", "QLabel", 152, 152, 20, 12, "[Ω]"},
    {"Label23", "QLabel", 136, 224, 15, 12, "[K]"},
    {"Label22", "QLabel", 136, 120, 20, 12, "[Ω]"},
    {"Label24", "QLabel", 120, 272, 16, 12, "[A]"},
    {"Label25", "QLabel", 120, 296, 16, 12, "[V]"},
    {"Label26", "QLabel", 120, 320, 17, 12, "[W]"},
    {"Label27", "QLabel", 136, 344, 4, 12, ""},
    {"Label28", "QLabel", 120, 368, 20, 12, "[％]"},
    {"Label29", "QLabel", 120, 392, 16, 12, "[A]"},
    {"Label30", "QLabel", 120, 416, 16, 12, "[V]"},
    {"Label31", "QLabel", 256, 272, 20, 12, "[Ω]"},
    {"Label32", "QLabel", 256, 304, 20, 12, "[Ω]"},
    {"Label33", "QLabel", 384, 392, 101, 12, "太陽電池のI-V特性"},
    {"Button2", "QPushButton", 240, 128, 75, 25, "閉じる"},
    {"Label20", "QLabel", 48, 8, 108, 12, "Oriselle"},
};

// Reads the visible text through the control's own class, since QWidget has no common accessor for
// it. Any other class gives an empty string.
QString Caption(const QWidget* control)
{
    if (auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (auto* button = qobject_cast<const QPushButton*>(control))
        return button->text();
    return {};
}

TEST_F(Form1Test, ControlsStandWhereTheLayoutPutsThem)
{
    for (const ControlRow& row : Controls) {
        SCOPED_TRACE(row.name);
        // Direct children only: their positions are relative to the window itself, which is what
        // the table's coordinates mean.
        auto* control = Form1->findChild<QWidget*>(row.name, Qt::FindDirectChildrenOnly);
        ASSERT_NE(control, nullptr);
        // inherits() goes by the class names in the meta-object, so a subclass of the listed class
        // passes too.
        EXPECT_TRUE(control->inherits(row.className));
        const QSize stored(row.width, row.height);
        EXPECT_EQ(control->pos(), QPoint(row.left, row.top));
        if (control->inherits("QLabel")) {
            // The stored size fits the caption in the original font; the
            // label grows only as far as its caption in the font in use
            // needs, and that font is close to the original.
            const QFontMetrics metrics = control->fontMetrics();
            const QSize text(metrics.horizontalAdvance(Caption(control)), metrics.height());
            // expandedTo takes the larger value for width and height separately. A stored 11 by 12
            // whose text needs 13 by 13 must become 13 by 13, which is 2 wider and 1 higher and so
            // within both limits below.
            EXPECT_EQ(control->size(), stored.expandedTo(text));
            EXPECT_LE(control->width() - row.width, 4);
            EXPECT_LE(control->height() - row.height, 1);
        } else {
            // Edits, buttons and the chart keep the stored size whatever font is in use.
            EXPECT_EQ(control->size(), stored);
        }
        if (row.caption) {
            EXPECT_EQ(Caption(control), QString::fromUtf8(row.caption));
        }
        // Labels and the chart never take the keyboard focus.
        if (!control->inherits("QLineEdit") && !control->inherits("QPushButton")) {
            EXPECT_EQ(control->focusPolicy(), Qt::NoFocus);
        }
    }
    // Nothing else sits on the window (the About dialog is a window of its own).
    for (const QWidget* child : Form1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;
        // The reverse check: each child must have a row of its name, so a stray or unnamed widget
        // is found.
        const bool listed = std::any_of(std::begin(Controls), std::end(Controls),
                                        [&](const ControlRow& row) { return child->objectName() == row.name; });
        EXPECT_TRUE(listed) << child->objectName().toStdString();
    }
}

// The controls have fixed places; no layout manager may shift or stretch them, whether the window
// shrinks below them or grows.
TEST_F(Form1Test, ResizingMovesNothing)
{
    // Keyed by object name, so the names must differ from one another. A control first appearing
    // after a resize would be compared with an empty rectangle and fail.
    std::map<QString, QRect> before;
    for (const QWidget* child : Form1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        before[child->objectName()] = child->geometry();
    for (const QSize size : {QSize(200, 150), QSize(1000, 700)}) {
        Form1->resize(size);
        // Lets pending resize and layout events run first; otherwise the geometry could be read
        // before anything had a chance to move.
        QCoreApplication::processEvents();
        for (const QWidget* child : Form1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!child->isWindow()) {
                EXPECT_EQ(child->geometry(), before[child->objectName()]) << child->objectName().toStdString();
            }
        }
    }
}

TEST_F(Form1Test, TabCyclesThroughInputsCalculateOutputsClose)
{
    // Starts at Edit2 because the first Tab leaves Edit1. The 18 presses end on Edit1 again, which
    // proves that the cycle closes.
    const QStringList cycle = {"Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit7", "Button1",
                               "Edit8", "Edit9", "Edit10", "Edit11", "Edit12", "Edit13", "Edit14",
                               "Edit15", "Edit16", "Button2", "Edit1"};
    ASSERT_EQ(FocusName(), "Edit1");
    QStringList visited;
    for (qsizetype i = 0; i < cycle.size(); ++i) {
        // The key goes to whichever widget has the focus at that moment, so each step starts from
        // where the last one ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << FocusName();
    }
    EXPECT_EQ(visited, cycle);

    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier. From Edit1 it must wrap round
    // to the end of the cycle.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(FocusName(), "Button2");
}

// A dialog would press its default button on Enter and close on Esc; this window must do neither
// from any of its edits.
TEST_F(Form1Test, EnterAndEscTriggerNothing)
{
    // The spies count the clicked signal, so a button pressed by way of a key would be seen as
    // well as one pressed by mouse.
    QSignalSpy calculate(Form1->Button1, &QPushButton::clicked);
    QSignalSpy close(Form1->Button2, &QPushButton::clicked);
    for (QLineEdit* edit : Form1->findChildren<QLineEdit*>()) {
        SCOPED_TRACE(edit->objectName().toStdString());
        const QString text = edit->text();
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        // The keypad's Enter is a key of its own in Qt, apart from Key_Return, and is tried with
        // the modifier a real keypad sends.
        QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(edit, Qt::Key_Escape);
        EXPECT_EQ(edit->text(), text);
    }
    EXPECT_EQ(calculate.count(), 0);
    EXPECT_EQ(close.count(), 0);
    EXPECT_TRUE(Form1->isVisible());
}

TEST_F(Form1Test, OutputBoxesTakeTyping)
{
    Form1->Edit9->setFocus();
    // Selecting first lets the typed keys replace the start text "Edit9"; without it they would be
    // mixed into it.
    Form1->Edit9->selectAll();
    // The comma, blank and letter would be held back by a number validator, so their arrival shows
    // that the box takes free text.
    QTest::keyClicks(Form1->Edit9, "0,7 V");
    EXPECT_EQ(Form1->Edit9->text(), "0,7 V");
}

TEST_F(Form1Test, CloseButtonClosesTheWindow)
{
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    // Form1 is read after the close, so closing must hide the window and not delete it.
    EXPECT_FALSE(Form1->isVisible());
}

} // namespace
