// The lab's chart view: a rubber band zooms, a double click resets, and the
// cursor's position in chart values goes to the window while it moves.
#pragma once

#include <QChartView>

#include <functional>

class TLabChartView : public QChartView {
public:
    explicit TLabChartView(QChart* chart, QWidget* parent = nullptr);

    // The cursor's position over the plot area, in the chart's coordinates.
    std::function<void(QPointF position)> OnHover;
    std::function<void()> OnLeave;
    std::function<void()> OnDoubleClick;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
