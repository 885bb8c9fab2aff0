// The lab's array page: one module drawn as its grid of cells in their
// substrings. Clicking or dragging over cells shades them to the irradiance
// of the box and slider; the module's curve follows at once, with its knees,
// its global and local maxima, the bypass diodes that conduct and the
// hottest cell marked. The module is a built-in one or the module page's,
// its cells at the temperature of a box and in the substrings of another.
// The calculation is core/array.h's, through lab/array_model.h.
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "core/array.h"
#include "lab/array_model.h"
#include "lab/lab_page.h"
#include "lab/typed_boxes.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class TLabChart;

// The colour a cell at irradiance G (W/m²) is painted in: darker the less
// sun, and apart from full sun above it.
QColor CellColour(double G);

// The module's cells, painted darker the less sun they get, substring by
// substring; a substring whose bypass diode conducts has its diode drawn
// filled, the hottest cell is outlined. Pressing or dragging over cells
// asks for them to be shaded.
class TModuleGrid : public QWidget {
    Q_OBJECT

public:
    explicit TModuleGrid(QWidget* parent = nullptr);

    void SetModule(const TShadedModule& module, const TArrayResult* result);
    // The geometry the drawing and the mouse share: the rectangle of a cell
    // in widget coordinates.
    QRect CellRect(std::size_t cell) const;
    // What is drawn, for tests: the substrings drawn with a conducting diode
    // and the cell outlined as the hot spot.
    const std::vector<bool>& ConductingDrawn() const { return Conducting; }
    std::optional<std::size_t> HotCellDrawn() const { return HotCell; }
    const TShadedModule& ModuleDrawn() const { return Module; }

    QSize sizeHint() const override;
    // The tooltip over a cell: its number and irradiance.
    QString CellToolTip(std::size_t cell) const;

signals:
    void CellTouched(std::size_t cell);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::optional<std::size_t> CellUnder(QPoint point) const;
    int CellSize() const;
    QPoint Origin() const;

    TShadedModule Module;
    std::vector<bool> Conducting;
    std::optional<std::size_t> HotCell;
    std::optional<std::size_t> LastTouched;  // a drag shades each cell once
};

// Tests find its widgets by objectName: "ArrayGrid", "ArrayBoxG",
// "ArraySliderG", "ArrayMessageG", "ArrayButtonReset", "ArrayFigures", the
// module's "ArrayButtonUseModule", "ArrayModuleName", "ArrayBoxSubstrings",
// "ArrayBoxTc" and "ArrayMessageModule", and the chart's parts as
// lab_chart.h names them.
class TArrayPage : public TLabPage {
    Q_OBJECT

public:
    explicit TArrayPage(QWidget* parent = nullptr);

    const TArrayResult& Result() const { return Current; }
    const TShadedModule& Module() const { return Shaded; }

    // Where "Use the module page's module" takes its module from: a
    // function returning the module page's module, throwing what
    // ModuleFromBoxes throws when a box cannot be read. The button is
    // enabled once there is one.
    void SetModuleSource(std::function<TModuleParameters()> source);
    // Where the source module comes with its substrings (a .PAN file's
    // bypass diodes), the substrings box takes them with the module.
    void SetSubstringsSource(std::function<std::vector<int>()> source);
    // Takes the source's module, in the substrings and at the temperature
    // of the boxes; when a box or the module page cannot be used, says so
    // and keeps the module shown. A module refused by the substrings box
    // alone is held, and shown once the box fits it.
    void UseSourceModule();

    void DecimalSeparatorChanged() override;

private:
    // Builds the shown module anew from the module and the two boxes, or
    // says what is wrong and keeps the one shown.
    void Arrange();
    // The box an arrangement's failure is about, or null for the module page's.
    QLineEdit* BoxAtFault(const EShadingInput& e) const;
    // Says why the boxes cannot be used, marks the box at fault and, while
    // it is being typed in, shows the module of before the typing again.
    void Refuse(const QString& message, QLineEdit* fault);
    void ShadeCell(std::size_t cell);
    void ResetShading();
    void IrradianceTyped();
    void SliderMoved(int value);
    // Solves the module again: after one cell's change (cell) only what that
    // cell changed, else everything.
    void Recalculate(std::optional<std::size_t> cell = std::nullopt);
    void ShowResult();

    // The module the boxes arrange: the built-in one or the last taken from
    // the source, which is shown once the boxes fit it.
    TModuleParameters Base;
    bool BaseFromSource = false;
    std::function<TModuleParameters()> ModuleSource;
    std::function<std::vector<int>()> SubstringsSource;
    TShadedModule Shaded;
    std::optional<TArraySolver> Solver;  // keeps what it solved between changes
    TArrayResult Current;
    double Brush = 200;  // the irradiance a touched cell gets, W/m²

    TModuleGrid* Grid = nullptr;
    QLineEdit* BoxG = nullptr;
    QSlider* SliderG = nullptr;
    QLabel* MessageG = nullptr;
    QLabel* Figures = nullptr;
    QPushButton* UseModule = nullptr;
    QLabel* ModuleName = nullptr;
    QLineEdit* BoxSubstrings = nullptr;
    QLineEdit* BoxTc = nullptr;
    QLabel* MessageModule = nullptr;
    TLabChart* Chart = nullptr;
    // The module shown before the typing in the substrings or Tc box began.
    TBeforeTyping<TShadedModule> Typing;
};
