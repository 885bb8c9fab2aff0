// PaintBox1's widget: the area of the main window that shows the chart.
#pragma once

#include <QWidget>

#include "plot/raster_surface.h"

// Shows the image of one raster surface that lives as long as the widget, so
// the pen, brush and font persist between calculations and the chart
// survives repaints. Pixels never drawn on let the window's background show.
class TPaintBox : public QWidget {
    Q_OBJECT

public:
    // A paint box of the given stored size in pixels; the parent places it.
    TPaintBox(QWidget* parent, int width, int height);

    // The surface to draw the chart on, first resized to the widget's
    // current size if that changed (a resize wipes it). Schedules a repaint,
    // so what is drawn shows once control returns to the event loop.
    TPlotSurface& Canvas();

    // The pixels drawn so far, width() × height() once Canvas() was used.
    const QImage& Image() const { return Surface.Image(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TRasterSurface Surface;
};
