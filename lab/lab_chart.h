// The cell page's chart: the exact I-V and P-V curves with markers at Isc,
// Voc and the maximum-power point, grey pins, the measured points (thinned
// for display), the readout that follows the cursor, zoom and its reset.
// The axes come from the pure functions of chart_ranges.h.
#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <optional>
#include <span>
#include <vector>

#include "core/sweep.h"
#include "fit/fit.h"

class QGraphicsEllipseItem;
class QGraphicsSimpleTextItem;
class QLabel;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
class TLabChartView;

// Tests find the parts by objectName: "ChartView", "HoverMessage", the
// series "IvSeries", "PvSeries", "MeasuredSeries", "IscMarker", "VocMarker",
// "MppMarker", "PinnedSeries" and the axes "VoltageAxis", "CurrentAxis",
// "PowerAxis".
class TLabChart : public QWidget {
    Q_OBJECT

public:
    explicit TLabChart(QWidget* parent = nullptr);

    // Draws the curve (V in volt, I in ampere in the model's convention, so
    // the chart shows −I) and the figures' markers; the axes follow unless
    // the user has zoomed.
    void ShowCurve(const std::vector<double>& V, const std::vector<double>& I, const TCellFigures& figures);
    // Draws the measured points, at most LabDisplayedPoints of them, or
    // removes them; returns how many are drawn.
    std::size_t ShowMeasured(std::span<const TIVPoint> points);
    void HideMeasured();

    // Keeps the current curve as a grey reference; removes all of them.
    void Pin();
    void ClearPins();
    // Undoes a zoom and fits the axes to what is drawn.
    void ResetZoom();

    // The chart as PNG or SVG file content, at its size on screen; empty
    // when it cannot be rendered.
    QByteArray Png() const;
    QByteArray Svg(const QString& title) const;

private:
    void ApplyAutomaticRanges();
    void ShowHover(QPointF value);
    void HideHover();

    TLabChartView* View = nullptr;
    QLabel* HoverMessage = nullptr;
    QLineSeries* IvSeries = nullptr; // A, current delivered (−I) against V
    QLineSeries* PvSeries = nullptr; // W, power delivered against V
    QScatterSeries* IscMarker = nullptr;
    QScatterSeries* VocMarker = nullptr;
    QScatterSeries* MppMarker = nullptr;
    QScatterSeries* MeasuredSeries = nullptr;
    std::vector<QLineSeries*> PinSeries;
    QValueAxis* VoltageAxis = nullptr;
    QValueAxis* CurrentAxis = nullptr;
    QValueAxis* PowerAxis = nullptr;
    QGraphicsSimpleTextItem* HoverText = nullptr;
    QGraphicsEllipseItem* HoverDot = nullptr;
    // The curve drawn, for the readout: V in volt, I in ampere (model sign).
    std::vector<double> CurveV, CurveI;
};
