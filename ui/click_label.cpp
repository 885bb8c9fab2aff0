#include "ui/click_label.h"

#include <QMouseEvent>

void TClickLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        LeftButtonDown = true;
    event->accept();
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // A click is a press and a release of the left button, the release over
    // the label: dragging off it before letting go cancels the click.
    const bool clicked = event->button() == Qt::LeftButton && LeftButtonDown && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        LeftButtonDown = false;
    event->accept();
    if (clicked && OnClick)
        OnClick();
}
