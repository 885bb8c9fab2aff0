// The module page's "From datasheet…" form: a module's datasheet values,
// fitted on "Fit" by the datasheet fit the command line's datasheet options
// use. The form closes only on a fit; a failure stays in the form, naming
// the field or the values at fault.
#pragma once

#include <QDialog>

#include <array>
#include <optional>

#include "fit/datasheet.h"
#include "lab/module_model.h"

class QComboBox;
class QLabel;
class QLineEdit;

// Tests find its widgets by objectName: "DatasheetBox<key>" per
// DatasheetFieldKeys, "DatasheetMaterial", "DatasheetMessage" and the
// button "DatasheetFitButton".
class TDatasheetForm : public QDialog {
    Q_OBJECT

public:
    // The form with the material preselected; texts are read with this
    // decimal separator.
    TDatasheetForm(const QString& material, char separator, QWidget* parent = nullptr);

    // Fits the texts: accepts the form on success, else shows why and
    // marks the fields named. Returns whether the fit succeeded.
    bool TryFit();

    // The fit that accepted the form, and the material chosen.
    const std::optional<TDatasheetFit>& Fit() const { return Fitted; }
    QString Material() const;

private:
    std::array<QLineEdit*, DatasheetFieldKeys.size()> Boxes{};
    QComboBox* MaterialChoice = nullptr;
    QLabel* Message = nullptr;
    char Separator;
    std::optional<TDatasheetFit> Fitted;
};
