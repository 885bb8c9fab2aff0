#include "ui/about_box.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <qdrawutil.h>

#include <algorithm>

#include "ui/controls.h"

TAboutBox* AboutBox = nullptr;

namespace {

// A frame with a lowered outer bevel and a raised inner bevel, one pixel
// each: the panel that holds the picture and the text lines.
class TBevelPanel : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        qDrawShadePanel(&painter, rect(), palette(), /*sunken=*/true, 1);
        qDrawShadePanel(&painter, rect().adjusted(1, 1, -1, -1), palette(), /*sunken=*/false, 1);
    }
};

} // namespace

QPoint CentredPosition(const QRect& screen, const QSize& window)
{
    const int left = std::max(0, (screen.width() - window.width()) / 2);
    const int top = std::max(0, (screen.height() - window.height()) / 2);
    return screen.topLeft() + QPoint(left, top);
}

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName("AboutBox");
    setWindowTitle("バージョン情報");
    SetFormLook(this);
    setFixedSize(298, 213);
    setWindowModality(Qt::ApplicationModal);

    Panel1 = new TBevelPanel(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(8, 8, 281, 161);
    Panel1->setFocusPolicy(Qt::NoFocus);

    // The 32 × 32 picture is stretched over the whole frame, unevenly.
    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setGeometry(8, 8, 65, 57);
    ProgramIcon->setPixmap(QPixmap(":/oriselle/about.png"));
    ProgramIcon->setScaledContents(true);

    ProductName = MakeLabel(Panel1, "ProductName", 88, 16, 108, 12, "Oriselle");
    Version = MakeLabel(Panel1, "Version", 88, 40, 57, 12, "Version 1.0");
    Copyright = MakeLabel(Panel1, "Copyright", 8, 80, 110, 12, "Copyright © 2026 Oriselle developers");
    Comments = MakeLabel(Panel1, "Comments", 8, 104, 54, 12, "Comments");
    Comments->setWordWrap(true);

    OKButton = MakeButton(this, "OKButton", 111, 180, 75, 25, "OK");
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, [this] { done(mrOk); });
}

void TAboutBox::setVisible(bool visible)
{
    // Centred at every showing, wherever the user dragged it last time.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (visible && screen) {
        move(CentredPosition(screen->geometry(), frameGeometry().size()));
        OKButton->setFocus();
    }
    QDialog::setVisible(visible);
    // The frame's size is known only once the dialog has been shown the
    // first time; centre it again if the frame made it larger.
    if (visible && screen) {
        const QPoint centred = CentredPosition(screen->geometry(), frameGeometry().size());
        if (pos() != centred)
            move(centred);
    }
}

void TAboutBox::reject()
{
    done(mrCancel);
}

void TAboutBox::keyPressEvent(QKeyEvent* event)
{
    // There is no cancel button, so Esc closes nothing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
