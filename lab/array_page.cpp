#include "lab/array_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "desktop/decimal_separator.h"
#include "lab/lab_chart.h"
#include "text/cell_texts.h"
#include "text/failure_text.h"
#include "text/module_texts.h"
#include "text/number_text.h"
#include "text/safe_text.h"

namespace {

constexpr double BrushMaximum = 1000;  // the slider's top, W/m²; the box takes more

QString Figure(double value, std::string_view pattern = FigurePattern)
{
    return QString::fromStdString(FormatNumber(value, pattern, DecimalSeparator()));
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

// A message beside the boxes takes room only while there is one.
void ShowMessage(QLabel* label, const QString& message)
{
    label->setText(message);
    label->setVisible(!message.isEmpty());
}

QString SubstringsText(const std::vector<int>& substrings)
{
    QStringList counts;
    for (int n : substrings)
        counts << QString::number(n);
    return counts.join(", ");
}

// What is wrong with the module or a box, in the user's language.
QString ShadingInputText(const EShadingInput& e)
{
    const QString text = Text(ShortenedField(e.Text));
    switch (e.Problem) {
    case TShadingProblem::NoCounts:
        return TArrayPage::tr("The substrings box: give the cells of each substring, as \"20, 20, 20\".");
    case TShadingProblem::NotACount:
        return TArrayPage::tr("The substrings box: \"%1\" is not a whole number of cells.").arg(text);
    case TShadingProblem::MissingCount:
        return TArrayPage::tr("The substrings box: a comma needs a count on either side.");
    case TShadingProblem::BelowOne:
        return TArrayPage::tr("The substrings box: a substring needs at least 1 cell, not %1.").arg(text);
    case TShadingProblem::TooManyCells:
        if (e.Input == TShadingInput::Module)
            return TArrayPage::tr("The module page's Ns box: %1 cells are more than the %2 this page draws.")
                .arg(e.Count)
                .arg(MaxShadedCells);
        return TArrayPage::tr("The substrings box: more than %1 cells in all; this page draws at most %1.")
            .arg(MaxShadedCells);
    case TShadingProblem::CellsDiffer:
        return TArrayPage::tr("The substrings box: the substrings hold %1 cells, the module has %2 (Ns).")
            .arg(e.Count)
            .arg(e.Expected);
    case TShadingProblem::ParallelStrings:
        return TArrayPage::tr("The module page's Np box: this page draws one string of cells, so Np must be 1, "
                              "not %1.")
            .arg(e.Count);
    case TShadingProblem::NotANumber:
        return TArrayPage::tr("The temperature box: \"%1\" is not a number.").arg(text);
    case TShadingProblem::OutsideModel:
        return TArrayPage::tr("The temperature box: the module's cells cannot be computed there: %1")
            .arg(Text(FailureText(e.Text)));
    }
    return Text(FailureText(e.what()));
}

}  // namespace

// --- The grid ---------------------------------------------------------------

// The colour of a cell at irradiance G: dark blue-grey at night, light blue
// in full sun (1000 W/m²). Above full sun it turns amber at once and more so
// up to a thousand suns, so that more light than the sky gives (a
// concentrator, or a slip of the keyboard) never looks like full sun.
QColor CellColour(double G)
{
    const double sun = std::clamp(G / 1000, 0.0, 1.0);
    const double r = 0.08 + 0.25 * sun, g = 0.10 + 0.35 * sun, b = 0.20 + 0.60 * sun;
    if (!(G > 1000))
        return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
    const double excess = 0.45 + 0.55 * std::clamp(std::log10(G / 1000) / 3, 0.0, 1.0);
    const auto blend = [excess](double from, double to) { return static_cast<float>(from + excess * (to - from)); };
    return QColor::fromRgbF(blend(r, 0.98), blend(g, 0.62), blend(b, 0.05));
}


TModuleGrid::TModuleGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName("ArrayGrid");
    setMouseTracking(false);
    setMinimumSize(160, 220);
}

void TModuleGrid::SetModule(const TShadedModule& module, const TArrayResult* result)
{
    Module = module;
    Conducting.assign(module.Substrings.size(), false);
    HotCell.reset();
    if (result) {
        for (const TBypassState& b : result->Bypasses)
            if (b.Conducting && static_cast<std::size_t>(b.Substring) < Conducting.size())
                Conducting[static_cast<std::size_t>(b.Substring)] = true;
        if (result->HotSpot.Exists)
            HotCell = result->HotSpot.Cell;
    }
    update();
}

QSize TModuleGrid::sizeHint() const { return {260, 400}; }

int TModuleGrid::CellSize() const
{
    const int columns = std::max(GridColumns(Module), 1), rows = std::max(Module.Rows, 1);
    // Room for the bypass diodes above the grid.
    return std::max(4, std::min((width() - 8) / columns, (height() - 28) / rows));
}

QPoint TModuleGrid::Origin() const
{
    const int size = CellSize();
    return {(width() - size * GridColumns(Module)) / 2, 24};
}

QRect TModuleGrid::CellRect(std::size_t cell) const
{
    const TGridPosition p = CellPosition(Module, cell);
    const int size = CellSize();
    const QPoint origin = Origin();
    return {origin.x() + p.Column * size, origin.y() + p.Row * size, size, size};
}

std::optional<std::size_t> TModuleGrid::CellUnder(QPoint point) const
{
    const int size = CellSize();
    const QPoint at = point - Origin();
    if (at.x() < 0 || at.y() < 0)
        return std::nullopt;
    return CellAt(Module, at.x() / size, at.y() / size);
}

QString TModuleGrid::CellToolTip(std::size_t cell) const
{
    if (cell >= Module.G.size())
        return {};
    return tr("Cell %1: %2 W/m²").arg(cell + 1).arg(Figure(Module.G[cell]));
}

bool TModuleGrid::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const auto cell = CellUnder(help->pos()))
            QToolTip::showText(help->globalPos(), CellToolTip(*cell), this, CellRect(*cell));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void TModuleGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int size = CellSize();
    for (std::size_t cell = 0; cell < Module.G.size(); ++cell) {
        const QRect r = CellRect(cell).adjusted(1, 1, -1, -1);
        painter.fillRect(r, CellColour(Module.G[cell]));
    }
    // Each substring outlined, its bypass diode above the grid: a triangle,
    // filled red where it conducts. The outline follows the cells' edges
    // that border another substring or nothing, so a substring that does
    // not fill whole columns is still drawn as the cells it holds.
    const auto colour = [this](std::size_t k) {
        return k < Conducting.size() && Conducting[k] ? QColor(200, 30, 30) : QColor(90, 90, 90);
    };
    std::vector<std::size_t> owner(Module.G.size());
    for (std::size_t cell = 0; cell < owner.size(); ++cell)
        owner[cell] = SubstringOf(Module, cell);
    for (std::size_t cell = 0; cell < owner.size(); ++cell) {
        const std::size_t k = owner[cell];
        const TGridPosition p = CellPosition(Module, cell);
        const QRect r = CellRect(cell);
        const auto border = [&](int column, int row) {
            const auto next = CellAt(Module, column, row);
            return !next || owner[*next] != k;
        };
        painter.setPen(QPen(colour(k), 2));
        if (border(p.Column - 1, p.Row))
            painter.drawLine(r.topLeft(), r.bottomLeft() + QPoint(0, 1));
        if (border(p.Column + 1, p.Row))
            painter.drawLine(r.topRight() + QPoint(1, 0), r.bottomRight() + QPoint(1, 1));
        if (border(p.Column, p.Row - 1))
            painter.drawLine(r.topLeft(), r.topRight() + QPoint(1, 0));
        if (border(p.Column, p.Row + 1))
            painter.drawLine(r.bottomLeft() + QPoint(0, 1), r.bottomRight() + QPoint(1, 1));
    }
    std::size_t first = 0;
    for (std::size_t k = 0; k < Module.Substrings.size(); ++k) {
        const std::size_t last = first + static_cast<std::size_t>(Module.Substrings[k]) - 1;
        QRect frame;
        for (std::size_t cell = first; cell <= last && cell < Module.G.size(); ++cell)
            frame = frame.united(CellRect(cell));
        const bool conducting = k < Conducting.size() && Conducting[k];
        painter.setPen(QPen(colour(k), 2));
        const int cx = frame.center().x(), top = Origin().y() - 4, h = std::min(14, size);
        QPolygon diode;
        diode << QPoint(cx - h / 2, top - h) << QPoint(cx + h / 2, top - h) << QPoint(cx, top);
        painter.setBrush(conducting ? QColor(200, 30, 30) : QColor(Qt::transparent));
        painter.drawPolygon(diode);
        painter.drawLine(cx - h / 2, top, cx + h / 2, top);
        first = last + 1;
    }
    if (HotCell && *HotCell < Module.G.size()) {
        painter.setPen(QPen(QColor(255, 140, 0), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(CellRect(*HotCell).adjusted(2, 2, -2, -2));
    }
}

void TModuleGrid::mousePressEvent(QMouseEvent* event)
{
    LastTouched.reset();
    if (event->button() != Qt::LeftButton)
        return;
    if (const auto cell = CellUnder(event->position().toPoint())) {
        LastTouched = cell;
        emit CellTouched(*cell);
    }
}

void TModuleGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const auto cell = CellUnder(event->position().toPoint());
    if (cell && cell != LastTouched) {
        LastTouched = cell;
        emit CellTouched(*cell);
    }
}

// --- The page ---------------------------------------------------------------

TArrayPage::TArrayPage(QWidget* parent)
    : TLabPage(parent), Base(DefaultShadedModule().Module), Shaded(DefaultShadedModule())
{
    Grid = new TModuleGrid(this);
    connect(Grid, &TModuleGrid::CellTouched, this, &TArrayPage::ShadeCell);

    BoxG = new QLineEdit(this);
    BoxG->setObjectName("ArrayBoxG");
    SliderG = new QSlider(Qt::Horizontal, this);
    SliderG->setObjectName("ArraySliderG");
    SliderG->setRange(0, static_cast<int>(BrushMaximum));
    SliderG->setSingleStep(10);
    SliderG->setPageStep(100);
    MessageG = new QLabel(this);
    MessageG->setObjectName("ArrayMessageG");
    MessageG->setWordWrap(true);
    MessageG->hide();
    auto* reset = new QPushButton(tr("Full sun"), this);
    reset->setObjectName("ArrayButtonReset");
    Figures = new QLabel(this);
    Figures->setObjectName("ArrayFigures");
    Figures->setTextFormat(Qt::PlainText);
    Figures->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Figures->setWordWrap(true);

    // The module: which one, its substrings and its cells' temperature,
    // kept compact so that the grid keeps its room.
    ModuleName = new QLabel(this);
    ModuleName->setObjectName("ArrayModuleName");
    ModuleName->setWordWrap(true);
    UseModule = new QPushButton(tr("Use the module page's module"), this);
    UseModule->setObjectName("ArrayButtonUseModule");
    UseModule->setEnabled(false);
    BoxSubstrings = new QLineEdit(SubstringsText(Shaded.Substrings), this);
    BoxSubstrings->setObjectName("ArrayBoxSubstrings");
    BoxSubstrings->setToolTip(tr("The cells of each substring in series order, as \"20, 20, 20\""));
    BoxTc = new QLineEdit(Text(RoundTripText(Shaded.Tc, DecimalSeparator())), this);
    BoxTc->setObjectName("ArrayBoxTc");
    BoxTc->setMaximumWidth(70);
    MessageModule = new QLabel(this);
    MessageModule->setObjectName("ArrayMessageModule");
    MessageModule->setTextFormat(Qt::PlainText);
    MessageModule->setWordWrap(true);
    MessageModule->setProperty("role", "message");
    MessageModule->hide();
    auto* layoutRow = new QHBoxLayout;
    layoutRow->addWidget(new QLabel(tr("Substrings (cells)"), this));
    layoutRow->addWidget(BoxSubstrings, 1);
    layoutRow->addWidget(new QLabel(tr("Tc (°C)"), this));
    layoutRow->addWidget(BoxTc);

    auto* hint = new QLabel(tr("Click or drag over cells to shade them to this irradiance:"), this);
    hint->setWordWrap(true);
    auto* brush = new QHBoxLayout;
    brush->addWidget(new QLabel(tr("G (W/m²)"), this));
    brush->addWidget(BoxG);
    auto* left = new QVBoxLayout;
    left->addWidget(ModuleName);
    left->addWidget(UseModule);
    left->addLayout(layoutRow);
    left->addWidget(MessageModule);
    left->addWidget(hint);
    left->addLayout(brush);
    left->addWidget(SliderG);
    left->addWidget(MessageG);
    left->addWidget(Grid, 1);
    left->addWidget(reset);
    left->addWidget(Figures);

    Chart = new TLabChart(TCurrentSign::Delivered, this);
    Chart->SetTitle(tr("Shaded module I-V characteristic"));

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 0);
    layout->addWidget(Chart, 1);
    setFocusProxy(BoxG);

    connect(BoxG, &QLineEdit::editingFinished, this, &TArrayPage::IrradianceTyped);
    connect(BoxG, &QLineEdit::textEdited, this, &TArrayPage::IrradianceTyped);
    connect(SliderG, &QSlider::valueChanged, this, &TArrayPage::SliderMoved);
    connect(reset, &QPushButton::clicked, this, &TArrayPage::ResetShading);
    connect(UseModule, &QPushButton::clicked, this, &TArrayPage::UseSourceModule);
    // Live, as the module page's boxes: a text that cannot be used yet is
    // named and changes nothing.
    for (QLineEdit* box : {BoxSubstrings, BoxTc}) {
        Typing.Watch(box, this, [this] { return Shaded; });
        connect(box, &QLineEdit::textChanged, this, [this] {
            Typing.Changed();
            Arrange();
        });
    }

    SliderG->setValue(static_cast<int>(Brush));
    BoxG->setText(Figure(Brush));
    ModuleName->setText(tr("The built-in module of %1 cells").arg(Shaded.G.size()));
    Recalculate();
}

void TArrayPage::SetModuleSource(std::function<TModuleParameters()> source)
{
    ModuleSource = std::move(source);
    UseModule->setEnabled(static_cast<bool>(ModuleSource));
}

void TArrayPage::SetSubstringsSource(std::function<std::vector<int>()> source) { SubstringsSource = std::move(source); }

void TArrayPage::UseSourceModule()
{
    if (!ModuleSource)
        return;
    Typing.Forget();
    try {
        const TModuleParameters module = ModuleSource();
        CheckModuleForShading(module);
        // Taken even when the substrings box does not fit it yet: the box
        // is then named, and the module is shown once the box is put right.
        Base = module;
        BaseFromSource = true;
        if (SubstringsSource) {
            if (const std::vector<int> substrings = SubstringsSource(); !substrings.empty()) {
                QStringList texts;
                for (int cells : substrings)
                    texts << QString::number(cells);
                // The box's change arranges the module with them.
                BoxSubstrings->setText(texts.join(", "));
            }
        }
    } catch (const EShadingInput& e) {
        ShowMessage(MessageModule, ShadingInputText(e));
        return;
    } catch (const EOutsideModel& e) {
        // The module's domain names the parameter, whose box has its name.
        ShowMessage(MessageModule, tr("The module page's boxes cannot be used: %1")
                                   .arg(Text(FailureText("the " + e.Parameter + " box: " + e.what()))));
        return;
    } catch (const EModuleDescriptionError& e) {
        // Worded "the Ns box: …" by the module page's reading.
        ShowMessage(MessageModule, tr("The module page's boxes cannot be used: %1").arg(Text(FailureText(e.what()))));
        return;
    }
    Arrange();
}

void TArrayPage::Arrange()
{
    try {
        const std::vector<int> substrings = ReadSubstrings(BoxSubstrings->text().toStdString());
        const double Tc = ReadCellTemperature(BoxTc->text().toStdString(), DecimalSeparator());
        TShadedModule arranged = ArrangeShadedModule(Base, substrings, Tc, Shaded);
        // Solved before anything is replaced: a module the solver refuses
        // leaves the page as it was.
        TArraySolver solver(DescribeShadedModule(arranged));
        Shaded = std::move(arranged);
        Solver.emplace(std::move(solver));
    } catch (const EShadingInput& e) {
        Refuse(ShadingInputText(e), BoxAtFault(e));
        return;
    } catch (const Exception& e) {
        Refuse(tr("The module cannot be solved: %1").arg(Text(FailureText(e.what()))), nullptr);
        return;
    }
    ShowMessage(MessageModule, {});
    MarkInvalid(BoxSubstrings, false);
    MarkInvalid(BoxTc, false);
    ModuleName->setText(BaseFromSource ? tr("The module page's module of %1 cells").arg(Shaded.G.size())
                                       : tr("The built-in module of %1 cells").arg(Shaded.G.size()));
    Current = Solver->Solve();
    ShowResult();
}

QLineEdit* TArrayPage::BoxAtFault(const EShadingInput& e) const
{
    switch (e.Problem) {
    case TShadingProblem::NotANumber:
    case TShadingProblem::OutsideModel:
        return BoxTc;
    case TShadingProblem::TooManyCells:
        return e.Input == TShadingInput::Module ? nullptr : BoxSubstrings;
    case TShadingProblem::ParallelStrings:
        return nullptr;
    case TShadingProblem::NoCounts:
    case TShadingProblem::NotACount:
    case TShadingProblem::MissingCount:
    case TShadingProblem::BelowOne:
    case TShadingProblem::CellsDiffer:
        return BoxSubstrings;
    }
    return nullptr;
}

void TArrayPage::Refuse(const QString& message, QLineEdit* fault)
{
    ShowMessage(MessageModule, message);
    MarkInvalid(BoxSubstrings, fault == BoxSubstrings);
    MarkInvalid(BoxTc, fault == BoxTc);
    // A text refused while typed: the module of before the typing, not what
    // a keystroke on the way ("-273.1" for "-273.15") made of it.
    if (const auto& before = Typing.Before()) {
        Shaded = *before;
        Recalculate();
    }
}

void TArrayPage::DecimalSeparatorChanged()
{
    BoxG->setText(Figure(Brush));
    // Arranges again (the box's signal), so a module taken since or the
    // other box is named if still at fault.
    BoxTc->setText(Text(RoundTripText(Shaded.Tc, DecimalSeparator())));
}

void TArrayPage::IrradianceTyped()
{
    try {
        const double G = ParseNumber(BoxG->text().toStdString(), DecimalSeparator());
        if (!(G >= 0) || !std::isfinite(G)) {
            ShowMessage(MessageG, tr("The irradiance must be 0 W/m² or more."));
            return;
        }
        // The limit every module's translation keeps, said here as typed.
        if (G > MaximumIrradiance) {
            ShowMessage(MessageG, tr("The irradiance must be at most %1 W/m².").arg(MaximumIrradiance));
            return;
        }
        Brush = G;
        ShowMessage(MessageG, {});
        const QSignalBlocker block(SliderG);
        SliderG->setValue(static_cast<int>(std::lround(std::min(G, BrushMaximum))));
    } catch (const Exception&) {
        ShowMessage(MessageG, tr("Not a number."));
    }
}

void TArrayPage::SliderMoved(int value)
{
    Brush = value;
    ShowMessage(MessageG, {});
    const QSignalBlocker block(BoxG);
    BoxG->setText(Figure(Brush));
}

void TArrayPage::ShadeCell(std::size_t cell)
{
    // Shading keeps the module as the boxes arrange it now.
    Typing.Forget();
    if (cell >= Shaded.G.size() || Shaded.G[cell] == Brush)
        return;
    const double before = Shaded.G[cell];
    Shaded.G[cell] = Brush;
    try {
        Recalculate(cell);
    } catch (const Exception& e) {
        // An irradiance this module's cells cannot take (a shunt beyond the
        // double range): the cell and the curve stay as they were.
        Shaded.G[cell] = before;
        ShowMessage(MessageG,
                    tr("This irradiance cannot be computed for the module: %1").arg(Text(FailureText(e.what()))));
    }
}

void TArrayPage::ResetShading()
{
    Typing.Forget();
    std::fill(Shaded.G.begin(), Shaded.G.end(), 1000.0);
    Recalculate();
}

void TArrayPage::Recalculate(std::optional<std::size_t> cell)
{
    if (cell && Solver)
        Solver->SetCell(*cell, ShadedCellParameters(Shaded, *cell));
    else
        Solver.emplace(DescribeShadedModule(Shaded));
    Current = Solver->Solve();
    ShowResult();
}

void TArrayPage::ShowResult()
{
    Grid->SetModule(Shaded, &Current);

    TCurveMarks marks;
    marks.Isc = TChartPoint{0, Current.Isc};
    if (Current.Voc > 0) {
        marks.Voc = TChartPoint{Current.Voc, 0};
        marks.Maximum = TChartPoint{Current.Maximum.V, Current.Maximum.I};
    }
    for (const TPowerPoint& p : Current.LocalMaxima)
        if (p.V != Current.Maximum.V)
            marks.LocalMaxima.push_back({p.V, p.I});
    for (double V : Current.Knees) {
        const auto at = std::lower_bound(Current.V.begin(), Current.V.end(), V);
        if (at != Current.V.end() && *at == V)
            marks.Knees.push_back({V, Current.I[static_cast<std::size_t>(at - Current.V.begin())]});
    }
    Chart->ShowCurve(Current.V, Current.I, marks, tr("I-V"));

    QStringList lines;
    lines << tr("Isc %1 A, Voc %2 V").arg(Figure(Current.Isc), Figure(Current.Voc));
    lines << tr("Pmax %1 W at %2 V, %3 A")
                 .arg(Figure(Current.Maximum.P), Figure(Current.Maximum.V), Figure(Current.Maximum.I));
    QStringList others;
    for (const TPowerPoint& p : Current.LocalMaxima)
        if (p.V != Current.Maximum.V)
            others << tr("%1 W at %2 V").arg(Figure(p.P), Figure(p.V));
    if (!others.isEmpty())
        lines << tr("Other local maxima: %1").arg(others.join(tr("; ")));
    QStringList conducting;
    for (const TBypassState& b : Current.Bypasses)
        if (b.Conducting)
            conducting << QString::number(b.Substring + 1);
    lines << (conducting.isEmpty() ? tr("No bypass diode conducts")
                                   : tr("Bypass diodes conducting: substring %1").arg(conducting.join(", ")));
    if (Current.HotSpot.Exists)
        lines << tr("Hot spot: cell %1 dissipates %2 W")
                     .arg(Current.HotSpot.Cell + 1)
                     .arg(Figure(Current.HotSpot.Power));
    else
        lines << tr("No cell works in reverse bias");
    Figures->setText(lines.join('\n'));
}
