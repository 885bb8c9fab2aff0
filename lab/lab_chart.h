// The lab's chart, one for every page: a curve and its P-V on a second axis
// with markers at Isc, Voc, the maximum-power point, other local maxima and
// knees; a family of curves in colours of their own beneath it; grey pins;
// measured points (thinned for display); the readout that follows the
// cursor; zoom and its reset. The axes come from AutomaticRanges
// (chart_ranges.h) for whatever is drawn.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <span>
#include <vector>

#include "fit/fit.h"

class QAbstractSeries;
class QGraphicsEllipseItem;
class QGraphicsSimpleTextItem;
class QLabel;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
class TLabChartView;

// A point in chart values: V in volt, the current delivered in ampere.
struct TChartPoint {
    double V = 0;
    double I = 0;
};

// The marks of a curve; each optional one absent is not drawn.
struct TCurveMarks {
    std::optional<TChartPoint> Isc;
    std::optional<TChartPoint> Voc;
    std::optional<TChartPoint> Maximum;     // the global maximum-power point
    std::vector<TChartPoint> LocalMaxima;   // the other local maxima of V·I
    std::vector<TChartPoint> Knees;         // where a bypass diode switches
};

// One curve of a family: its legend name and its points (V, A delivered).
struct TFamilyCurve {
    QString Name;
    std::vector<double> V, I;
};

// The colours of a family of count curves, in order: all different from one
// another and from the page's own curve and its P-V.
std::vector<QColor> FamilyColours(std::size_t count);
// The page's own curve's colour.
QColor CurveColour();

// How a page's currents are signed. Load: the cell's model convention,
// negative while delivering (the axis shows −I, the readout I). Delivered:
// the module's, positive while delivering.
enum class TCurrentSign { Load, Delivered };

// Tests find the parts by objectName: "ChartView", "HoverMessage", the
// series "IvSeries", "PvSeries", "MeasuredSeries", "IscMarker", "VocMarker",
// "MppMarker", "LocalMaximaMarker", "KneeMarker", "PinnedSeries",
// "FamilySeries<k>" and the axes "VoltageAxis", "CurrentAxis", "PowerAxis".
class TLabChart : public QWidget {
    Q_OBJECT

public:
    explicit TLabChart(TCurrentSign sign, QWidget* parent = nullptr);

    void SetTitle(const QString& title);

    // Draws the curve (V in volt, I in ampere delivered), its P-V and the
    // marks, above everything else; the axes follow unless the user has
    // zoomed. name: the curve's legend entry.
    void ShowCurve(std::span<const double> V, std::span<const double> delivered, const TCurveMarks& marks,
                   const QString& name);
    // Draws the family beneath the curve, each in a colour of its own, or
    // removes it when empty.
    void ShowFamily(const std::vector<TFamilyCurve>& family);
    // Draws the measured points (load convention), at most
    // LabDisplayedPoints of them, or removes them; returns how many are drawn.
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
    // Puts the curve, its P-V and the marks above the family and the pins.
    void Restack();
    void ShowHover(QPointF position);
    void HideHover();

    TCurrentSign Sign;
    TLabChartView* View = nullptr;
    QLabel* HoverMessage = nullptr;
    QLineSeries* IvSeries = nullptr; // A, current delivered against V
    QLineSeries* PvSeries = nullptr; // W, power delivered against V
    QScatterSeries* IscMarker = nullptr;
    QScatterSeries* VocMarker = nullptr;
    QScatterSeries* MppMarker = nullptr;
    QScatterSeries* LocalMaximaMarker = nullptr;
    QScatterSeries* KneeMarker = nullptr;
    QScatterSeries* MeasuredSeries = nullptr;
    std::vector<QLineSeries*> PinSeries;
    std::vector<QLineSeries*> FamilySeries;
    QValueAxis* VoltageAxis = nullptr;
    QValueAxis* CurrentAxis = nullptr;
    QValueAxis* PowerAxis = nullptr;
    QGraphicsSimpleTextItem* HoverText = nullptr;
    QGraphicsEllipseItem* HoverDot = nullptr;
    // The curve drawn, for the readout: V in volt, I in ampere delivered.
    std::vector<double> CurveV, CurveI;
};
