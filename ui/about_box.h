// The About dialog: picture, product name, version, copyright and comment
// above an OK button.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The results of the dialog's modal display.
inline constexpr int mrOk = 1;      // closed with OKButton
inline constexpr int mrCancel = 2;  // closed with the close box or Alt+F4

// The About dialog, built once at start-up and kept hidden between showings.
// Every showing centres it on the screen and puts the focus on OK; exec()
// blocks input to every other window of the program and returns mrOk or
// mrCancel. Esc does nothing.
class TAboutBox : public QDialog {
    Q_OBJECT

public:
    // The hidden dialog; parent is the window it stays above.
    explicit TAboutBox(QWidget* parent = nullptr);

    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Copyright;
    QLabel* Comments;
    QPushButton* OKButton;

    void setVisible(bool visible) override;
    // The close box, the window menu and Alt+F4 end the dialog with mrCancel.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Where a window of the given outer size stands when centred on a screen
// whose geometry is given: half the spare room on each axis, in integer
// division, never left of or above the screen's corner. Returns pixels.
QPoint CentredPosition(const QRect& screen, const QSize& window);

// The About dialog, created hidden after Form1; null before and after.
extern TAboutBox* AboutBox;
