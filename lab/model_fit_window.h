// The lab's "Model from curves…" window: one fit of a module's reference
// parameters (De Soto or PVsyst form) to every loaded curve at once, its
// parameters, the model's maximum-power error against G and Tc, and the
// model put on the module page.
#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fit/model_fit.h"

class QChart;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// What the worker hands back: the fit, or why there is none.
struct TModelFitOutcome {
    std::optional<TModelFitResult> Result;
    std::string Failure;
    bool Stopped = false;
};

// Tests find its widgets by objectName: "ModelForm", "ModelFitButton",
// "ModelMessage", "ModelParameters" (a table), "ModelErrors",
// "ModelErrorByG" and "ModelErrorByTc" (chart views, each with its series
// "PmaxErrorSeries"), "UseModelButton".
class TModelFitWindow : public QDialog {
    Q_OBJECT

public:
    // use: puts a fitted module on the module page, with what it is.
    explicit TModelFitWindow(std::function<void(const TModuleParameters&, const QString&)> use,
                             QWidget* parent = nullptr);
    ~TModelFitWindow() override;

    // The curves to fit, each with its G and Tc, and the module's cells in
    // series; forgets the last fit.
    void SetCurves(std::vector<TCurveRecord> curves, int Ns, const QString& source);

    // Starts the fit on a worker thread in the chosen form; returns whether
    // it started (not while one runs, nor without curves). ModelFitFinished
    // tells when it ends.
    bool FitModelNow();
    bool Running() const { return Watcher != nullptr; }
    void SetForm(TModelForm form);

    const std::optional<TModelFitResult>& Result() const { return Fitted; }
    // Puts the fitted module on the module page.
    bool UseModel();

signals:
    void ModelFitFinished(bool fitted);

private:
    void Stop();
    void ShowResult();
    void ShowErrors();

    std::function<void(const TModuleParameters&, const QString&)> Use;
    std::vector<TCurveRecord> Curves;
    int Ns = 0;
    QString Source;
    std::optional<TModelFitResult> Fitted;

    QComboBox* FormChoice = nullptr;
    QPushButton* FitButton = nullptr;
    QPushButton* UseButton = nullptr;
    QLabel* Message = nullptr;
    QTableWidget* Parameters = nullptr;
    QLabel* Errors = nullptr;
    QChart* ByG = nullptr;
    QChart* ByTc = nullptr;

    QFutureWatcher<TModelFitOutcome>* Watcher = nullptr;
    std::shared_ptr<std::atomic<bool>> StopFlag;
};
