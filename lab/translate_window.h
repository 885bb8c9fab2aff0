// The lab's "Translate…" window: a procedure, a target condition and the
// coefficients; the measured and translated curves together with the
// translated figures, and for a set the translated maximum powers side by
// side, which agree when the coefficients are good.
#pragma once

#include <QDialog>
#include <QString>

#include <array>
#include <optional>
#include <vector>

#include "lab/curve_set_model.h"

class QChart;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TLabChart;

// Tests find its widgets by objectName: "ProcedureChoice", "TargetG",
// "TargetTc", "Coefficient<key>" per CoefficientKeys, "DetermineButton",
// "OpenCoefficientsButton", "TranslateNowButton", "TranslateMessage",
// "TranslatedTable", "TranslatedFigures", "PmaxAgreement", "PmaxView" (its
// series "PmaxSeries"), and the chart's parts as lab_chart.h names them.
class TTranslateWindow : public QDialog {
    Q_OBJECT

public:
    explicit TTranslateWindow(QWidget* parent = nullptr);

    // The curves to translate, each with the page's condition where its file
    // gives none; clears what was translated.
    void SetCurves(std::vector<TCurveRecord> curves, TLabCurveSettings settings);

    // Translates every curve with the window's procedure, target and
    // coefficients and shows the outcome; a fault of the target or the
    // coefficients is shown in TranslateMessage with its box marked, and
    // nothing is translated. Returns whether it translated.
    bool TranslateCurves();
    // Fills the coefficient boxes with what the curves determine for the
    // procedure; says what could not be determined and why.
    bool DetermineFromCurves();
    // Reads coefficients written by oriselle-cli translate-coefficients.
    bool LoadCoefficients(const QString& path);

    void SetProcedure(TTranslationProcedure procedure);
    TTranslationProcedure Procedure() const;

    // Shows this curve (index in the set) measured and translated.
    void ChooseCurve(int index);

    const std::vector<TLabTranslated>& Translated() const { return Results; }

    // Reads its numbers again with the current decimal separator.
    void DecimalSeparatorChanged();

private:
    void ProcedureChanged();
    void ShowChosen();
    void ShowAgreement();
    void ShowTable();
    void MarkBox(QLineEdit* box);

    std::vector<TCurveRecord> Curves;
    TLabCurveSettings Settings;
    std::vector<TLabTranslated> Results;
    int Chosen = 0;

    QComboBox* ProcedureChoice = nullptr;
    QLineEdit* TargetG = nullptr;
    QLineEdit* TargetTc = nullptr;
    std::array<QLineEdit*, 9> Coefficients{};
    std::array<QLabel*, 9> CoefficientLabels{};
    QPushButton* DetermineButton = nullptr;
    QLabel* Message = nullptr;
    QTableWidget* Table = nullptr;
    QLabel* Figures = nullptr;
    QLabel* Agreement = nullptr;
    TLabChart* Chart = nullptr;
    QChart* PmaxChart = nullptr;
};
