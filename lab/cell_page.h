// The lab's cell page: one cell's seven parameters, its exact curve and
// figures beside the classic scan's, a measured curve and its fit.
#pragma once

#include <QList>
#include <QPointF>
#include <QString>

#include <array>
#include <optional>
#include <vector>

#include "fit/fit.h"
#include "lab/lab_model.h"
#include "lab/lab_page.h"
#include "fit/measured_curve.h"

class QAction;
class QLabel;
class QLineEdit;
class QLineSeries;
class QMenu;
class QPushButton;
class QScatterSeries;
class QValueAxis;
class QGraphicsEllipseItem;
class QGraphicsSimpleTextItem;
class TLabChartView;

// The cell page: the seven parameters, recalculated at every change with
// the exact model; the chart with pins and a measured curve; the exact
// figures beside the classic scan's; the fit. Tests find its widgets by
// objectName: "Box<name>" and "Message<name>" per parameter, "Exact<figure>",
// "Scan<figure>", "Difference<figure>", "ModelMessage", "ScanMessage",
// "FileMessage", "FitMessage", "HoverMessage", "ChartView", the buttons
// "PinButton", "ClearPinsButton", "FitButton", the series "IvSeries",
// "PvSeries", "MeasuredSeries", "IscMarker", "VocMarker", "MppMarker",
// "PinnedSeries", the axes "VoltageAxis", "CurrentAxis", "PowerAxis" and the
// actions "OpenAction", "SaveAction", "CopyFiguresAction", "FitAction",
// "PinAction", "ClearPinsAction", "ResetZoomAction".
class TCellPage : public TLabPage {
    Q_OBJECT

public:
    // Builds the page with these texts in the boxes and calculates them.
    explicit TCellPage(const TParameterTexts& texts = StartParameterTexts(), QWidget* parent = nullptr);

    // The last calculation that succeeded: what the chart and figures show.
    const TLabCalculation& Shown() const { return Current; }
    const std::optional<TMeasuredCurve>& Measured() const { return MeasuredCurve; }
    const std::optional<TFitResult>& LastFit() const { return FitResult; }

    // Reads the boxes and shows the outcome; after a failure the last good
    // curve and figures stay and the faulty boxes say why.
    void Recalculate();
    // Loads a measured curve (CSV) and draws its points; a fault is shown in
    // FileMessage. Returns whether the file was loaded.
    bool LoadCurveFile(const QString& path);
    // Fits the measured curve and puts the fitted texts into the boxes. A
    // failure is shown in FitMessage. Returns whether the fit succeeded.
    bool FitMeasured();
    // Writes the chart (.png, .svg) or the curve (.csv), chosen by the
    // extension. Returns an empty text on success, else what went wrong
    // (also shown in the page).
    QString SaveTo(const QString& path);
    // The figures (and the fitted parameters after a fit) to the clipboard.
    void CopyFigures();
    // Keeps the current curve as a grey reference; removes all of them.
    void Pin();
    void ClearPins();
    // Undoes a zoom and fits the axes to what is drawn.
    void ResetZoom();

    QList<QAction*> FileActions() const override;
    QList<QAction*> EditActions() const override;
    QList<QMenu*> PageMenus() const override;
    void DecimalSeparatorChanged() override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildActions();
    QWidget* BuildParameters();
    QWidget* BuildFigures();
    void BuildChart();
    TParameterTexts Texts() const;
    void ShowBoxStates(const TLabCalculation& calculation);
    void ShowCurve();
    void ShowFigures();
    void ShowMeasured();
    void ApplyAutomaticRanges();
    void ShowHover(QPointF value);
    void HideHover();
    void OpenFromDialog();
    void SaveFromDialog();

    // The boxes in ParameterNames order and the message beside each.
    std::array<QLineEdit*, 7> Boxes{};
    std::array<QLabel*, 7> BoxMessages{};
    // A failure of the exact model that no box is to blame for.
    QLabel* ModelMessage = nullptr;

    // The figures in FigureNames order: exact, classic scan, (scan − exact)/|exact|.
    std::array<QLabel*, 9> ExactFigureLabels{};
    std::array<QLabel*, 9> ScanFigureLabels{};
    std::array<QLabel*, 9> DifferenceLabels{};
    // The scan's failure text where it fails; hidden otherwise.
    QLabel* ScanMessage = nullptr;

    // The measured curve's file state or error, and the fit's result.
    QLabel* FileMessage = nullptr;
    QLabel* FitMessage = nullptr;
    // V, I and P at the cursor while it is over the chart.
    QLabel* HoverMessage = nullptr;

    TLabChartView* ChartView = nullptr;
    QLineSeries* IvSeries = nullptr;   // A, current delivered (−I) against V
    QLineSeries* PvSeries = nullptr;   // W, power delivered against V
    QScatterSeries* IscMarker = nullptr;
    QScatterSeries* VocMarker = nullptr;
    QScatterSeries* MppMarker = nullptr;
    QScatterSeries* MeasuredSeries = nullptr;
    std::vector<QLineSeries*> PinSeries;
    QValueAxis* VoltageAxis = nullptr;
    QValueAxis* CurrentAxis = nullptr;
    QValueAxis* PowerAxis = nullptr;

    QAction* OpenAction = nullptr;
    QAction* SaveAction = nullptr;
    QAction* CopyFiguresAction = nullptr;
    QAction* FitAction = nullptr;
    QAction* PinAction = nullptr;
    QAction* ClearPinsAction = nullptr;
    QAction* ResetZoomAction = nullptr;
    QMenu* CurveMenu = nullptr;
    QPushButton* PinButton = nullptr;
    QPushButton* ClearPinsButton = nullptr;
    QPushButton* FitButton = nullptr;

    TLabCalculation Current;
    std::optional<TMeasuredCurve> MeasuredCurve;
    std::optional<TFitResult> FitResult;
    // Set while the fit writes its texts, so the five changes recalculate once.
    bool Filling = false;
    QGraphicsSimpleTextItem* HoverText = nullptr;
    QGraphicsEllipseItem* HoverDot = nullptr;
};
