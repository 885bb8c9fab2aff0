// The main window: seven input boxes, nine output boxes, the chart, the
// Calculate and Close buttons and the title label that opens the About box.
#pragma once

#include <QPoint>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class TClickLabel;
class TPaintBox;

// The main window. Its controls are public so that the Calculate command and
// the tests reach them by name; each handler runs inside Guarded, so what it
// throws is shown by the failure display and the window goes on working.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    // Builds the window with its stored layout and start texts, then runs
    // formCreate; a failure in formCreate is shown, not thrown. The window
    // stays hidden until shown.
    TForm1();

    // In declaration order: captions, input boxes, the Calculate button, the
    // chart, then the outputs with their captions and units.
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7;
    QPushButton* Button1;
    TPaintBox* PaintBox1;
    QLabel *Label8, *Label9, *Label10, *Label11, *Label12;
    QLineEdit *Edit8, *Edit9, *Edit10, *Edit11, *Edit12;
    QLabel *Label13, *Label14, *Label15;
    QLineEdit *Edit13, *Edit14;
    QLabel *Label16, *Label17, *Label18, *Label19;
    QLineEdit *Edit15, *Edit16;
    QLabel *Label21, *Label23, *Label22;
    QLabel *Label24, *Label25, *Label26, *Label27, *Label28, *Label29, *Label30, *Label31, *Label32, *Label33;
    QPushButton* Button2;
    TClickLabel* Label20;

    // The Calculate command, run by a click on Button1: draws the chart
    // frame, reads Edit1 … Edit7, plots the sweep and writes the nine figures
    // into Edit8 … Edit16. Throws EConvertError or EOverflow for the first
    // bad input text and the sweep's EZeroDivide, EOverflow or EInvalidOp;
    // after a failure the output boxes keep their texts.
    void Button1Click();
    // The chart's context menu at this position (chart pixels), with its
    // one entry: open the seven input texts in Oriselle Lab.
    void PaintBox1ContextMenu(const QPoint& position);
    // Places the chart at its exact pixel position and size; runs once, from
    // the constructor.
    void formCreate();
    // Closes the window, which ends the program.
    void Button2Click();
    // Shows the About dialog modally and ignores its result.
    void Label20Click();

protected:
    // Re-reads the decimal separator when the regional settings change.
    void changeEvent(QEvent* event) override;
};

// The main window, created first at start-up; null before and after.
extern TForm1* Form1;
