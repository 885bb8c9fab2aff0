// The lab's module page: a module's reference parameters, the irradiance G
// and cell temperature Tc on sliders with boxes, the curve and figures at
// that condition, live, and a "Family" of curves at several irradiances or
// temperatures with a legend.
#pragma once

#include <QString>

#include <array>
#include <optional>
#include <vector>

#include "fit/datasheet.h"
#include "lab/lab_page.h"
#include "lab/module_model.h"
#include "lab/typed_boxes.h"
#include "text/pan_text.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSlider;
class TLabChart;

// Tests find its widgets by objectName: "ModuleBox<key>" per ModuleBoxKeys,
// "MaterialChoice", "IrradianceSlider", "IrradianceBox",
// "TemperatureSlider", "TemperatureBox", "FamilyChoice", "ModuleMessage",
// "ModuleFigure<name>" per ModuleFigureNames, the button
// "FromDatasheetButton", "DatasheetMatch" and "DatasheetWarning" below the
// boxes, the button "OpenPanButton" and the label "PanModule" that says
// which .PAN module is shown, and the chart's parts as lab_chart.h names
// them.
class TModulePage : public TLabPage {
    Q_OBJECT

public:
    explicit TModulePage(QWidget* parent = nullptr);

    // Reads the boxes and the condition, shows the curve, the family and
    // the figures; after a failure ModuleMessage says why, the box at fault
    // is marked, and the last good curve and figures stay (those of before
    // the typing when a box is refused while typed).
    void Recalculate();

    // The last module and figures shown.
    const std::optional<TModuleFigures>& Shown() const { return Figures; }

    // Returns the module the page shows: the .PAN file's while one is open,
    // else the one the boxes and the material describe. Throws what
    // ModuleFromBoxes throws, naming the box at fault.
    TModuleParameters BoxModule() const;

    // Asks for a .PAN file and shows its module (LoadPan).
    void OpenPanFile();
    // Shows the PVsyst module of the .PAN file at path in place of the
    // boxes' module until a box is edited; a file it cannot read leaves the
    // page as it was and PanModule says why. Returns whether it was read.
    bool LoadPan(const QString& path);
    // The open .PAN module's substrings: Ns/NDiode cells each where the
    // file's bypass diodes share the cells evenly; none otherwise.
    std::vector<int> PanSubstrings() const;

    // Shows this module (a model fitted elsewhere) in place of the boxes'
    // one until a box is edited, as an open .PAN module is; what says what
    // it is, in PanModule.
    void ShowModel(const TModuleParameters& module, const QString& what);

    // Opens the "From datasheet…" form (datasheet_form.h); a fit it accepts
    // fills the boxes.
    void OpenDatasheetForm();
    // Puts a datasheet fit's values into the boxes (Np and Area stay), sets
    // the material and recalculates once; the fit's warnings stay in view
    // until a box is edited.
    void FillFromDatasheet(const TDatasheetFit& fit, const QString& material);

    void DecimalSeparatorChanged() override;

private:
    QWidget* BuildParameters();
    QWidget* BuildCondition();
    QWidget* BuildFigures();
    TOperatingCondition Condition() const;
    std::array<std::string, ModuleBoxKeys.size()> BoxTexts() const;
    // Shows the module's figures, curve and family at the condition; throws
    // what ModuleFigures throws, with nothing changed.
    void Show(const TModuleParameters& module, TOperatingCondition condition);
    // Hides what the last datasheet fit said: the boxes describe another module.
    void HideDatasheetFit();
    // Marks the box at fault for the boxes' texts, or none.
    void MarkBoxes(std::optional<std::size_t> fault);

    std::array<QLineEdit*, ModuleBoxKeys.size()> Boxes{};
    QComboBox* MaterialChoice = nullptr;
    QSlider* IrradianceSlider = nullptr;
    QDoubleSpinBox* IrradianceBox = nullptr;
    QSlider* TemperatureSlider = nullptr;
    QDoubleSpinBox* TemperatureBox = nullptr;
    QComboBox* FamilyChoice = nullptr;
    QLabel* Message = nullptr;
    // What to check about the last datasheet fit (an implausible cell).
    QLabel* DatasheetWarning = nullptr;
    // Whether the last datasheet fit is exact or the nearest model.
    QLabel* DatasheetMatch = nullptr;
    std::array<QLabel*, 9> FigureLabels{};
    TLabChart* Chart = nullptr;

    // The module shown, and the one shown before the typing in a box began.
    std::optional<TModuleParameters> ShownModule;
    TBeforeTyping<std::optional<TModuleParameters>> Typing;
    std::optional<TModuleFigures> Figures;
    // The .PAN module shown in place of the boxes' one, and what it says.
    std::optional<TPanModule> Pan;
    QLabel* PanLabel = nullptr;
    // Set while a slider and its box follow each other, so one change
    // recalculates once.
    bool Syncing = false;
    // Set while a datasheet fit writes its texts, so the boxes recalculate once.
    bool Filling = false;
};
