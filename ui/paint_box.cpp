#include "ui/paint_box.h"

#include <QPainter>

TPaintBox::TPaintBox(QWidget* parent, int width, int height)
    : QWidget(parent), Surface(width, height)
{
    // Like a paint box, it has no background of its own and takes no focus.
    setFocusPolicy(Qt::NoFocus);
}

TPlotSurface& TPaintBox::Canvas()
{
    if (Surface.Width() != width() || Surface.Height() != height())
        Surface.Resize(width(), height());
    update();
    return Surface;
}

void TPaintBox::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.drawImage(0, 0, Surface.Image());
}
