// The lab's cell page: one cell's seven parameters, its exact curve and
// figures beside the classic scan's, a measured curve and its fit.
#pragma once

#include <QList>
#include <QString>

#include <QFutureWatcher>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "fit/fit.h"
#include "lab/lab_model.h"
#include "lab/lab_page.h"
#include "lab/typed_boxes.h"
#include "fit/measured_curve.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class TLabChart;

// The cell page: the seven parameters, recalculated at every change with
// the exact model; the chart (lab_chart.h) with pins and a measured curve;
// the exact figures beside the classic scan's; the fit. The calculation and
// the fit are plain C++ (lab_model.h), the files in lab_files.h. Tests find
// its widgets by objectName: "Box<name>" and "Message<name>" per parameter,
// "Exact<figure>", "Scan<figure>", "Difference<figure>", "ModelMessage",
// "ScanMessage", "WarningMessage", "FileMessage", "FitMessage", "SaveMessage", the buttons
// "PinButton", "ClearPinsButton", "FitButton", the actions "OpenAction",
// "SaveAction", "CopyFiguresAction", "FitAction", "PinAction",
// "ClearPinsAction", "ResetZoomAction", and the chart's parts as
// lab_chart.h names them.
class TCellPage : public TLabPage {
    Q_OBJECT

public:
    // Builds the page with these texts in the boxes and calculates them.
    explicit TCellPage(const TParameterTexts& texts = StartParameterTexts(), QWidget* parent = nullptr);

    // The last calculation that succeeded: what the chart and figures show.
    const TLabCalculation& Shown() const { return Current; }
    const std::optional<TMeasuredCurve>& Measured() const { return MeasuredCurve; }
    const std::optional<TFitResult>& LastFit() const { return FitResult; }

    // Reads the boxes and shows the outcome; after a failure the faulty
    // boxes say why and the curve and figures stay those of the last good
    // texts, or of before the typing when a box is refused while typed.
    void Recalculate();
    // Loads a measured curve (CSV) and draws its points; a fault is shown in
    // FileMessage. Returns whether the file was loaded.
    bool LoadCurveFile(const QString& path);
    // Starts the fit of the measured curve on a worker thread, with copies
    // of the curve and the boxes' texts, and returns whether it started
    // (not without a curve). While it runs the fit button and action are
    // disabled and FitMessage says so; a newer call, a changed box or
    // another curve stops it and its result is never applied. When it ends,
    // the fitted texts go into the boxes or FitMessage says why it failed,
    // then FitFinished tells which.
    bool FitMeasured();
    // Whether a fit is running for this page.
    bool FitRunning() const { return Running.has_value(); }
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

    // Stops a running fit, which then ends without a trace.
    ~TCellPage() override;

signals:
    // A fit started by FitMeasured ended and its outcome is shown: fitted
    // (the boxes hold its texts) or failed (FitMessage says why). Not sent
    // for a fit that was stopped.
    void FitFinished(bool fitted);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildActions();
    QWidget* BuildParameters();
    QWidget* BuildFigures();
    TParameterTexts Texts() const;
    // Draws the shown calculation's curve and its marks.
    void ShowCurve();
    void ShowBoxStates(const TLabCalculation& calculation);
    void ShowFigures();
    void OpenFromDialog();
    // Shows the outcome of a fit that read these texts.
    bool ShowFit(const TLabFit& fit, char separator);
    // Stops the running fit, if any, and says why in FitMessage when why is
    // not empty.
    void StopFit(const QString& why);
    void ShowFitRunning(bool running);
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
    // An impossible figure (an efficiency above 100 %) and the box at fault.
    QLabel* WarningMessage = nullptr;

    // The measured curve's file state or error, the fit's result, the last
    // save's outcome.
    QLabel* FileMessage = nullptr;
    QLabel* FitMessage = nullptr;
    QLabel* SaveMessage = nullptr;

    TLabChart* Chart = nullptr;
    QAction* OpenAction = nullptr;
    QAction* SaveAction = nullptr;
    QAction* CopyFiguresAction = nullptr;
    QMenu* CurveMenu = nullptr;

    TLabCalculation Current;
    // What was shown before the typing in a box began.
    TBeforeTyping<TLabCalculation> Typing;
    std::optional<TMeasuredCurve> MeasuredCurve;
    std::optional<TFitResult> FitResult;
    // Set while the fit writes its texts, so the five changes recalculate once.
    bool Filling = false;

    // The fit running on the worker: its watcher (owned by the page, freed
    // when the fit ends), the flag that stops it, and what it read, so an
    // edit that changes its inputs stops it.
    struct TRunningFit {
        QFutureWatcher<TLabFit>* Watcher;
        std::shared_ptr<std::atomic<bool>> Stop;
        TParameterTexts Texts;
        char Separator;
    };
    std::optional<TRunningFit> Running;
    QPushButton* FitButton = nullptr;
    QAction* FitAction = nullptr;
};
