#include "ui/form1.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <array>
#include <iterator>
#include <limits>
#include <string>

#include "core/sweep.h"
#include "plot/calculation.h"
#include "plot/iv_plot.h"
#include "text/cell_texts.h"
#include "ui/about_box.h"
#include "ui/click_label.h"
#include "ui/controls.h"
#include "desktop/decimal_separator.h"
#include "desktop/failure_display.h"
#include "ui/lab_launch.h"
#include "ui/paint_box.h"

TForm1* Form1 = nullptr;

namespace {

// The boxes accept any text of any length; nothing is checked until
// Calculate reads them. (Qt would cut a longer paste at 32,767 characters
// without a word, and the cut text could read as another number.)
QLineEdit* MakeEdit(QWidget* parent, const char* name, int left, int top, int width, const QString& text)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setMaxLength(std::numeric_limits<int>::max());
    edit->setObjectName(name);
    edit->setGeometry(left, top, width, 20);
    return edit;
}

// Output boxes are all the same size and start out showing their own name.
QLineEdit* MakeOutputEdit(QWidget* parent, const char* name, int left, int top)
{
    return MakeEdit(parent, name, left, top, 57, QString::fromLatin1(name));
}

// Replaces the box's text; a text already shown is left alone, so its cursor
// and selection stay where the user left them. A new text is shown from its
// first character: the boxes are narrower than the longer figures, and the
// leading digits are the ones that matter.
void WriteOutput(QLineEdit* edit, const std::string& text)
{
    const QString value = QString::fromStdString(text);
    if (edit->text() == value)
        return;
    edit->setText(value);
    edit->setCursorPosition(0);
}

} // namespace

TForm1::TForm1()
{
    setObjectName("Form1");
    setWindowTitle("Form1");
    SetFormLook(this);
    // A client area of 688 × 453 gives the 696 × 480 outer frame of a
    // classic window frame; the window manager has the last word on both.
    move(228, 234);
    resize(688, 453);

    // Created in declaration order, which also gives the tab order: the
    // seven inputs, Calculate, the nine outputs, Close.
    Label1 = MakeLabel(this, "Label1", 72, 32, 11, 12, "S ");
    Label2 = MakeLabel(this, "Label2", 72, 56, 17, 12, "Jo ");
    Label3 = MakeLabel(this, "Label3", 72, 88, 23, 12, "Jph ");
    Label4 = MakeLabel(this, "Label4", 72, 120, 14, 12, "Rs");
    Label5 = MakeLabel(this, "Label5", 72, 144, 20, 12, "Rsh");
    Label6 = MakeLabel(this, "Label6", 80, 192, 6, 12, "n");
    Label7 = MakeLabel(this, "Label7", 72, 224, 11, 12, "T ");
    Edit1 = MakeEdit(this, "Edit1", 96, 32, 25, StartTexts[0]);
    Edit2 = MakeEdit(this, "Edit2", 96, 56, 49, StartTexts[1]);
    Edit3 = MakeEdit(this, "Edit3", 96, 80, 41, StartTexts[2]);
    Edit4 = MakeEdit(this, "Edit4", 96, 112, 33, StartTexts[3]);
    Edit5 = MakeEdit(this, "Edit5", 96, 144, 49, StartTexts[4]);
    Edit6 = MakeEdit(this, "Edit6", 96, 184, 33, StartTexts[5]);
    Edit7 = MakeEdit(this, "Edit7", 96, 216, 33, StartTexts[6]);
    Button1 = MakeButton(this, "Button1", 240, 72, 75, 25, "計算");
    // The stored layout; formCreate moves and resizes it.
    PaintBox1 = new TPaintBox(this, 305, 305);
    PaintBox1->setObjectName("PaintBox1");
    PaintBox1->setGeometry(352, 64, 305, 305);
    Label8 = MakeLabel(this, "Label8", 32, 264, 15, 12, "Isc");
    Label9 = MakeLabel(this, "Label9", 32, 288, 20, 12, "Voc");
    Label10 = MakeLabel(this, "Label10", 24, 312, 28, 12, "Pmax");
    Label11 = MakeLabel(this, "Label11", 32, 336, 16, 12, "F.F");
    Label12 = MakeLabel(this, "Label12", 8, 360, 48, 12, "変換効率");
    Edit8 = MakeOutputEdit(this, "Edit8", 56, 264);
    Edit9 = MakeOutputEdit(this, "Edit9", 56, 288);
    Edit10 = MakeOutputEdit(this, "Edit10", 56, 312);
    Edit11 = MakeOutputEdit(this, "Edit11", 56, 336);
    Edit12 = MakeOutputEdit(this, "Edit12", 56, 360);
    Label13 = MakeLabel(this, "Label13", 128, 40, 34, 12, "[cm^2]");
    Label14 = MakeLabel(this, "Label14", 152, 64, 48, 12, "[A/cm^2]");
    Label15 = MakeLabel(this, "Label15", 144, 88, 48, 12, "[A/cm^2]");
    Edit13 = MakeOutputEdit(this, "Edit13", 56, 384);
    Edit14 = MakeOutputEdit(this, "Edit14", 56, 408);
    Label16 = MakeLabel(this, "Label16", 24, 384, 24, 12, "Imax");
    Label17 = MakeLabel(this, "Label17", 24, 416, 29, 12, "Vmax");
    Label18 = MakeLabel(this, "Label18", 168, 272, 20, 12, "Roc");
    Label19 = MakeLabel(this, "Label19", 168, 296, 20, 12, "Rsc");
    Edit15 = MakeOutputEdit(this, "Edit15", 192, 264);
    Edit16 = MakeOutputEdit(this, "Edit16", 192, 296);
    Label21 = MakeLabel(this, "Label21", 152, 152, 20, 12, "[Ω]");
    Label23 = MakeLabel(this, "Label23", 136, 224, 15, 12, "[K]");
    Label22 = MakeLabel(this, "Label22", 136, 120, 20, 12, "[Ω]");
    Label24 = MakeLabel(this, "Label24", 120, 272, 16, 12, "[A]");
    Label25 = MakeLabel(this, "Label25", 120, 296, 16, 12, "[V]");
    Label26 = MakeLabel(this, "Label26", 120, 320, 17, 12, "[W]");
    // The fill factor has no unit; its unit label stays empty.
    Label27 = MakeLabel(this, "Label27", 136, 344, 4, 12, "");
    Label28 = MakeLabel(this, "Label28", 120, 368, 20, 12, "[％]");
    Label29 = MakeLabel(this, "Label29", 120, 392, 16, 12, "[A]");
    Label30 = MakeLabel(this, "Label30", 120, 416, 16, 12, "[V]");
    Label31 = MakeLabel(this, "Label31", 256, 272, 20, 12, "[Ω]");
    Label32 = MakeLabel(this, "Label32", 256, 304, 20, 12, "[Ω]");
    Label33 = MakeLabel(this, "Label33", 384, 392, 101, 12, "太陽電池のI-V特性");
    Button2 = MakeButton(this, "Button2", 240, 128, 75, 25, "閉じる");
    Label20 = new TClickLabel(this);
    SetUpLabel(Label20, "Label20", 48, 8, 108, 12, "Oriselle");

    QWidget* const tabOrder[] = {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Button1, Edit8, Edit9,
                                 Edit10, Edit11, Edit12, Edit13, Edit14, Edit15, Edit16, Button2};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    // The first control in tab order has the focus when the window first
    // becomes active.
    Edit1->setFocus();

    connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
    Label20->OnClick = [this] { Guarded([this] { Label20Click(); }); };

    // The chart's one context entry opens these texts in Oriselle Lab.
    PaintBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PaintBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        Guarded([this, position] { PaintBox1ContextMenu(position); });
    });

    // The regional decimal separator as it is at start-up; changeEvent
    // keeps it current.
    ReadDecimalSeparator();

    Guarded([this] { formCreate(); });
}

void TForm1::Button1Click()
{
    QLineEdit* const inputs[] = {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7};
    TParameterTexts texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = inputs[i]->text().toStdString();
    const char separator = DecimalSeparator();

    // Each point lands on the chart as the sweep produces it; Canvas()
    // already scheduled the repaint that shows them all once this returns.
    TCalculationOutputs chart;
    chart.Surface = &PaintBox1->Canvas();
    const TCellFigures figures = Calculate(texts, separator, chart);

    // Every text is formed before the first is written, so a failure can
    // never leave old and new figures side by side.
    const std::array<std::string, 9> outputTexts = FormatCellFigures(figures, separator);
    QLineEdit* const outputs[] = {Edit8, Edit9, Edit10, Edit11, Edit12, Edit13, Edit14, Edit15, Edit16};
    for (std::size_t i = 0; i < outputTexts.size(); ++i)
        WriteOutput(outputs[i], outputTexts[i]);
}

void TForm1::PaintBox1ContextMenu(const QPoint& position)
{
    QMenu menu(this);
    menu.setObjectName("PaintBox1Menu");
    QAction* openInLab = menu.addAction("Oriselle Lab で開く…");
    if (menu.exec(PaintBox1->mapToGlobal(position)) != openInLab)
        return;
    QLineEdit* const inputs[] = {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7};
    TParameterTexts texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = inputs[i]->text().toStdString();
    const auto failed = [] { ShowFailure(std::string("Oriselle Lab (") + LabProgramName + ") を起動できません"); };
    // A lab that ends at once (it cannot open its window) is reported too.
    if (!OpenInLab(texts, failed))
        failed();
}

void TForm1::formCreate()
{
    // Exact pixels, whatever the stored layout said: the chart's geometry
    // is computed for this size.
    PaintBox1->setGeometry(350, 80, ChartSize, ChartSize);
}

void TForm1::Button2Click()
{
    close();
}

void TForm1::Label20Click()
{
    AboutBox->exec();
}

void TForm1::changeEvent(QEvent* event)
{
    // The application hands a change of the system locale on to every
    // top-level window as LocaleChange.
    if (event->type() == QEvent::LocaleChange)
        ReadDecimalSeparator();
    QWidget::changeEvent(event);
}
