// The lab's curves page: a file of many measured module curves (or of
// one) listed with each curve's G, Tc and fitted parameters; the chosen
// curve drawn with its fit; a fitted quantity against G or Tc for all
// curves; and "Translate…", which brings the curves to another condition.
#pragma once

#include <QFutureWatcher>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "lab/lab_page.h"

class QAction;
class QChart;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TLabChart;
class TTranslateWindow;
class TModelFitWindow;
struct TModuleParameters;
struct TCurveRecord;
struct TCurveSetFit;
struct TLabCurveSettings;
struct TCurvesPageState;

// Tests find its widgets by objectName: "OpenCurvesButton", "CurvesFile",
// the boxes "CurvesBoxNs", "CurvesBoxG", "CurvesBoxTc", "CurvesFitMessage",
// the table "CurveTable", "TranslateButton", "ModelFromCurvesButton", the scatter plot's
// "ScatterQuantity", "ScatterAgainst", "ScatterView" (its series
// "ScatterSeries"), "ScatterMessage", and the chart's parts as lab_chart.h
// names them.
class TCurvesPage : public TLabPage {
    Q_OBJECT

public:
    explicit TCurvesPage(QWidget* parent = nullptr);
    ~TCurvesPage() override;

    // Reads the file, lists its curves and fits them all when Ns is given;
    // a file that cannot be read leaves the page as it was and CurvesFile
    // says why. Returns whether it was read.
    bool LoadCurves(const QString& path);
    // Fits every curve on the worker threads with the boxes' Ns, G and Tc;
    // the table fills as the fits end. Returns whether it started (not
    // without curves or without a usable Ns). FitsFinished tells the end.
    bool FitAll();
    bool FitsRunning() const { return Watcher != nullptr; }

    // The curves shown and their fits (empty until fitted).
    const std::vector<TCurveRecord>& Curves() const;
    const std::vector<std::optional<TCurveSetFit>>& Fits() const;
    // The page's settings as the boxes read now; nothing when one is wrong
    // (the box says why).
    std::optional<TLabCurveSettings> Settings();

    // Shows the curve (index in the file) with its fit.
    void ChooseCurve(int index);
    int ChosenCurve() const { return Chosen; }

    // Opens the translation window for the loaded curves.
    TTranslateWindow* OpenTranslate();
    // Opens the "Model from curves…" window for the loaded curves (not
    // without a usable Ns).
    TModelFitWindow* OpenModelFit();
    // Where a model fitted from the curves goes (the module page), with
    // what it is.
    void SetModelTarget(std::function<void(const TModuleParameters&, const QString&)> target)
    {
        ModelTarget = std::move(target);
    }

    QList<QAction*> FileActions() const override;
    QList<QMenu*> PageMenus() const override;
    void DecimalSeparatorChanged() override;

signals:
    // The fits started by FitAll ended (not sent for fits stopped).
    void FitsFinished();

private:
    QWidget* BuildSide();
    QWidget* BuildScatter();
    void OpenFromDialog();
    void StopFits();
    void FitEnded(int index);
    void FillRow(int index);
    void ShowScatter();
    void SettingsEdited();

    // The file's curves and their fits (curve_set_model.h), apart so that
    // this header stays light.
    std::unique_ptr<TCurvesPageState> State;
    int Chosen = -1;

    QLabel* FileLabel = nullptr;
    QLineEdit* BoxNs = nullptr;
    QLineEdit* BoxG = nullptr;
    QLineEdit* BoxTc = nullptr;
    QLabel* FitMessage = nullptr;
    QTableWidget* Table = nullptr;
    QPushButton* TranslateButton = nullptr;
    TLabChart* Chart = nullptr;
    QComboBox* ScatterQuantity = nullptr;
    QComboBox* ScatterAgainst = nullptr;
    QChart* Scatter = nullptr;
    QLabel* ScatterMessage = nullptr;
    QAction* OpenAction = nullptr;
    QAction* TranslateAction = nullptr;
    QMenu* CurvesMenu = nullptr;
    TTranslateWindow* Translate = nullptr;
    QPushButton* ModelButton = nullptr;
    QAction* ModelAction = nullptr;
    TModelFitWindow* ModelFit = nullptr;
    std::function<void(const TModuleParameters&, const QString&)> ModelTarget;
    QString Source;  // the file's name

    // The fits running: each curve's fit on the worker threads, from a copy
    // of the curves and settings; the results are taken as they end.
    QFutureWatcher<TCurveSetFit>* Watcher = nullptr;
    std::size_t FitsDone = 0;
};
