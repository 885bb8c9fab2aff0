#include "lab/chart_view.h"

#include <QChart>
#include <QMouseEvent>

TLabChartView::TLabChartView(QChart* chart, QWidget* parent)
    : QChartView(chart, parent)
{
    setRubberBand(QChartView::RectangleRubberBand);
    setRenderHint(QPainter::Antialiasing);
    setMouseTracking(true);
}

void TLabChartView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF position = event->position();
    if (OnHover && chart()->plotArea().contains(position))
        OnHover(position);
    else if (OnLeave)
        OnLeave();
    QChartView::mouseMoveEvent(event);
}

void TLabChartView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (OnDoubleClick)
        OnDoubleClick();
    event->accept();
}

void TLabChartView::leaveEvent(QEvent* event)
{
    if (OnLeave)
        OnLeave();
    QChartView::leaveEvent(event);
}
