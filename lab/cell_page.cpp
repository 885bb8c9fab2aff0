#include "lab/cell_page.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QtConcurrent/QtConcurrentRun>
#include <QUnhandledException>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <limits>

#include "desktop/decimal_separator.h"
#include "lab/lab_chart.h"
#include "lab/lab_files.h"
#include "lab/lab_texts.h"
#include "lab/typed_boxes.h"
#include "text/failure_text.h"
#include "text/number_text.h"
#include "text/safe_text.h"

namespace {

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A label for values and messages: plain text (a file's text is never
// markup), selectable, and never wider than its column gives it, so a long
// message wraps or is cut instead of pushing the chart off the window.
QLabel* ValueLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* MessageLabel(QWidget* parent, const QString& name)
{
    QLabel* label = ValueLabel(parent, name);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(1);
    return label;
}

// A field of a file in a message: its start when it is long, its control
// characters escaped, and its length in the user's language.
QString FieldText(const std::string& field)
{
    if (field.size() <= FieldShownBytes)
        return Text(EscapeControls(field));
    return TCellPage::tr("%1… (%2 bytes)")
        .arg(Text(EscapeControls(TextStart(field))))
        .arg(static_cast<qulonglong>(field.size()));
}

// The message shown beside a box, in the user's language; the failing
// layer's own words go to the tooltip.
QString BoxMessageText(const TBoxStatus& status)
{
    switch (status.Problem) {
    case TBoxProblem::None:
        return {};
    case TBoxProblem::NotANumber:
        return TCellPage::tr("not a number");
    case TBoxProblem::TooLarge:
        return TCellPage::tr("beyond the range of a double");
    case TBoxProblem::MustBePositive:
        return TCellPage::tr("must be greater than 0");
    case TBoxProblem::MustBeNonNegative:
        return TCellPage::tr("must be 0 or greater");
    case TBoxProblem::OutsideModel:
        return TCellPage::tr("outside what the exact model computes in double precision");
    }
    return {};
}

QString MeasuredFileText(const EMeasuredFile& failure)
{
    const QString field = FieldText(failure.Field);
    switch (failure.Problem) {
    case TMeasuredProblem::Empty:
        return TCellPage::tr("the file is empty");
    case TMeasuredProblem::BadHeader:
        return TCellPage::tr("line %1: the header must start with the columns V and I (found \"%2\")")
            .arg(failure.Line)
            .arg(field);
    case TMeasuredProblem::MissingField:
        return TCellPage::tr("line %1: two fields, V and I, expected (found \"%2\")").arg(failure.Line).arg(field);
    case TMeasuredProblem::BadVoltage:
        return TCellPage::tr("line %1: the voltage \"%2\" is not a number").arg(failure.Line).arg(field);
    case TMeasuredProblem::BadCurrent:
        return TCellPage::tr("line %1: the current \"%2\" is not a number").arg(failure.Line).arg(field);
    case TMeasuredProblem::NoPoints:
        return TCellPage::tr("the file holds a header and no data lines");
    case TMeasuredProblem::CommaDecimals:
        return TCellPage::tr("line %1 has more fields than the header V,I names (\"%2\"): \",\" is probably its "
                             "decimal separator; such a file needs the header V;I and \";\" between its fields")
            .arg(failure.Line)
            .arg(field);
    case TMeasuredProblem::Unreadable:
        return TCellPage::tr("cannot be read (%1)").arg(field);
    case TMeasuredProblem::TooLarge:
        return TCellPage::tr("larger than %1 MB: not a curve to fit").arg(MaxMeasuredCurveBytes >> 20);
    }
    return Text(EscapeControls(failure.what()));
}

QString LabFileText(const ELabFile& failure)
{
    switch (failure.Problem) {
    case TFileProblem::CannotOpen:
        return TCellPage::tr("cannot be read (%1)").arg(Text(EscapeControls(failure.Detail)));
    case TFileProblem::NotAFile:
        return TCellPage::tr("not a regular file; only files are read");
    case TFileProblem::TooLarge:
        return TCellPage::tr("larger than %1 MB: not a curve to fit").arg(MeasuredFileLimit >> 20);
    }
    return {};
}

// Why a fit failed, in the user's language, from the failure's kind.
QString FitProblemText(const TLabFit& fit)
{
    switch (fit.Problem) {
    case TFitProblem::TooFewPoints:
        return TCellPage::tr("a fit needs at least %1 points; the curve has %2").arg(FitMinimumPoints).arg(fit.Count);
    case TFitProblem::BadArea:
    case TFitProblem::BadTemperature:
        return TCellPage::tr("S and T must be positive numbers");
    case TFitProblem::NotFinite:
        return TCellPage::tr("point %1 is not a pair of finite numbers").arg(fit.Count);
    case TFitProblem::NotADiode:
        return TCellPage::tr("the current does not rise with the voltage as a diode's does");
    case TFitProblem::NoShortCircuit:
        return TCellPage::tr("no point near short circuit (0 V)");
    case TFitProblem::NoPhotocurrent:
        return TCellPage::tr("no photocurrent: the current at 0 V is not clearly negative");
    case TFitProblem::NoKnee:
        return TCellPage::tr("the curve stops before its knee (half the short-circuit current)");
    case TFitProblem::NotConverged:
        return TCellPage::tr("the fit did not converge");
    case TFitProblem::OutsideModel:
        return TCellPage::tr("the cell this curve describes lies outside what the exact model computes");
    case TFitProblem::Other:
        break;
    }
    return TCellPage::tr("the curve cannot be fitted (details in the tooltip)");
}

// Shows a message in the error colour or as a plain state.
void ShowMessage(QLabel* label, const QString& text, bool error)
{
    label->setText(text);
    label->setProperty("role", error ? QVariant("message") : QVariant());
    label->style()->unpolish(label);
    label->style()->polish(label);
}

} // namespace

TCellPage::TCellPage(const TParameterTexts& texts, QWidget* parent)
    : TLabPage(parent)
{
    setObjectName("CellPage");
    setAcceptDrops(true);

    BuildActions();
    Chart = new TLabChart(TCurrentSign::Load);

    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->addWidget(BuildParameters());

    auto* buttons = new QHBoxLayout;
    auto* pinButton = new QPushButton(tr("Pin"), left);
    pinButton->setObjectName("PinButton");
    pinButton->setToolTip(tr("Keep the current curve as a grey reference"));
    auto* clearPinsButton = new QPushButton(tr("Clear pins"), left);
    clearPinsButton->setObjectName("ClearPinsButton");
    auto* fitButton = FitButton = new QPushButton(tr("Fit"), left);
    fitButton->setObjectName("FitButton");
    fitButton->setToolTip(tr("Fit Jo, Jph, Rs, Rsh and n to the measured curve (Ctrl+F)"));
    buttons->addWidget(pinButton);
    buttons->addWidget(clearPinsButton);
    buttons->addStretch();
    buttons->addWidget(fitButton);
    leftLayout->addLayout(buttons);
    connect(pinButton, &QPushButton::clicked, this, &TCellPage::Pin);
    connect(clearPinsButton, &QPushButton::clicked, this, &TCellPage::ClearPins);
    connect(fitButton, &QPushButton::clicked, this, &TCellPage::FitMeasured);

    leftLayout->addWidget(BuildFigures());

    auto* measuredBox = new QGroupBox(tr("Measured curve"), left);
    auto* measuredLayout = new QVBoxLayout(measuredBox);
    FileMessage = MessageLabel(measuredBox, "FileMessage");
    FileMessage->setText(tr("Open a CSV file with the columns V,I (Ctrl+O) or drop it on the window."));
    FitMessage = MessageLabel(measuredBox, "FitMessage");
    measuredLayout->addWidget(FileMessage);
    measuredLayout->addWidget(FitMessage);
    leftLayout->addWidget(measuredBox);
    leftLayout->addStretch();

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(Chart, 1);
    // Apart from the cursor's readout, so a failed save stays in view.
    SaveMessage = MessageLabel(right, "SaveMessage");
    rightLayout->addWidget(SaveMessage);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    for (std::size_t i = 0; i < Boxes.size(); ++i)
        Boxes[i]->setText(Text(texts[i]));
    for (QLineEdit* box : Boxes) {
        Typing.Watch(box, this, [this] { return Current; });
        connect(box, &QLineEdit::textChanged, this, [this] {
            Typing.Changed();
            if (Filling)
                return;
            // The running fit's result would replace what was just typed,
            // or was made for another S or T.
            if (Running && Texts() != Running->Texts)
                StopFit(tr("The fit was stopped: the boxes changed while it ran. Press Fit again."));
            Recalculate();
        });
    }
    // The first box takes the focus when the page gets it.
    setFocusProxy(Boxes[0]);
    Recalculate();
}

void TCellPage::BuildActions()
{
    const auto action = [this](const QString& text, const char* name, QKeySequence shortcut, auto slot) {
        auto* made = new QAction(text, this);
        made->setObjectName(name);
        made->setShortcut(shortcut);
        connect(made, &QAction::triggered, this, slot);
        return made;
    };
    OpenAction = action(tr("&Open measured curve…"), "OpenAction", QKeySequence(Qt::CTRL | Qt::Key_O),
                        &TCellPage::OpenFromDialog);
    SaveAction = action(tr("&Save chart or curve…"), "SaveAction", QKeySequence(Qt::CTRL | Qt::Key_S),
                        &TCellPage::SaveFromDialog);
    CopyFiguresAction = action(tr("&Copy figures"), "CopyFiguresAction",
                               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), &TCellPage::CopyFigures);
    QAction* fit = FitAction = action(tr("&Fit measured curve"), "FitAction", QKeySequence(Qt::CTRL | Qt::Key_F),
                                      &TCellPage::FitMeasured);
    QAction* pin = action(tr("&Pin"), "PinAction", QKeySequence(Qt::CTRL | Qt::Key_P), &TCellPage::Pin);
    QAction* clearPins = action(tr("C&lear pins"), "ClearPinsAction", QKeySequence(), &TCellPage::ClearPins);
    QAction* resetZoom = action(tr("&Reset zoom"), "ResetZoomAction", QKeySequence(), &TCellPage::ResetZoom);

    CurveMenu = new QMenu(tr("&Curve"), this);
    CurveMenu->addActions({fit, pin, clearPins});
    CurveMenu->addSeparator();
    CurveMenu->addAction(resetZoom);
}

QList<QAction*> TCellPage::FileActions() const
{
    return {OpenAction, SaveAction};
}

QList<QAction*> TCellPage::EditActions() const
{
    return {CopyFiguresAction};
}

QList<QMenu*> TCellPage::PageMenus() const
{
    return {CurveMenu};
}

void TCellPage::DecimalSeparatorChanged()
{
    // The running fit read its texts with the old separator.
    if (Running && Running->Separator != DecimalSeparator())
        StopFit(tr("The fit was stopped: the decimal separator changed while it ran. Press Fit again."));
    Recalculate();
}

TCellPage::~TCellPage()
{
    // The worker holds its own copies and ends at its next step; the
    // watcher goes with the page, so nothing is delivered to it.
    StopFit({});
}

QWidget* TCellPage::BuildParameters()
{
    auto* group = new QGroupBox(tr("Cell parameters"));
    auto* grid = new QGridLayout(group);
    const QString descriptions[] = {tr("area"),          tr("saturation current density"),
                                    tr("photocurrent density"), tr("series resistance"),
                                    tr("shunt resistance"), tr("ideality factor"),
                                    tr("temperature")};
    for (std::size_t i = 0; i < Boxes.size(); ++i) {
        const int row = static_cast<int>(i);
        const QString parameter = Text(ParameterNames[i]);
        auto* name = new QLabel(parameter, group);
        name->setToolTip(descriptions[i]);
        Boxes[i] = new QLineEdit(group);
        Boxes[i]->setObjectName("Box" + parameter);
        // The boxes accept texts of any length, as the classic ones do, and
        // are wide enough for a fitted value's full round-trip text.
        Boxes[i]->setMaxLength(std::numeric_limits<int>::max());
        Boxes[i]->setMinimumWidth(Boxes[i]->fontMetrics().horizontalAdvance("-1.0000000000000008e-300") + 16);
        Boxes[i]->setToolTip(descriptions[i]);
        name->setBuddy(Boxes[i]);
        const std::string_view unit = ParameterUnits[i];
        auto* unitLabel = new QLabel(unit.empty() ? QString() : "[" + Text(unit) + "]", group);
        BoxMessages[i] = MessageLabel(group, "Message" + parameter);
        BoxMessages[i]->setProperty("role", "message");
        grid->addWidget(name, row, 0);
        grid->addWidget(Boxes[i], row, 1);
        grid->addWidget(unitLabel, row, 2);
        grid->addWidget(BoxMessages[i], row, 3);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    for (std::size_t i = 1; i < Boxes.size(); ++i)
        setTabOrder(Boxes[i - 1], Boxes[i]);

    ModelMessage = MessageLabel(group, "ModelMessage");
    ModelMessage->setProperty("role", "message");
    ModelMessage->hide();
    grid->addWidget(ModelMessage, static_cast<int>(Boxes.size()), 0, 1, 4);
    return group;
}

QWidget* TCellPage::BuildFigures()
{
    auto* group = new QGroupBox(tr("Figures"));
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel("<b>" + tr("Exact") + "</b>", group), 0, 1);
    grid->addWidget(new QLabel("<b>" + tr("Classic scan") + "</b>", group), 0, 2);
    grid->addWidget(new QLabel("<b>" + tr("Relative difference") + "</b>", group), 0, 3);
    const QString toolTips[] = {tr("short-circuit current"), tr("open-circuit voltage"), tr("maximum power"),
                                tr("fill factor"),           tr("efficiency at 100 mW/cm²"),
                                tr("current at maximum power"), tr("voltage at maximum power"),
                                tr("dV/dI at open circuit"), tr("dV/dI at short circuit")};
    for (std::size_t i = 0; i < FigureNames.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        const std::string_view unit = FigureUnits[i];
        const QString figure = Text(FigureNames[i]);
        auto* name = new QLabel(figure + (unit.empty() ? QString() : " [" + Text(unit) + "]"), group);
        name->setToolTip(toolTips[i]);
        ExactFigureLabels[i] = ValueLabel(group, "Exact" + figure);
        ScanFigureLabels[i] = ValueLabel(group, "Scan" + figure);
        DifferenceLabels[i] = ValueLabel(group, "Difference" + figure);
        grid->addWidget(name, row, 0);
        grid->addWidget(ExactFigureLabels[i], row, 1);
        grid->addWidget(ScanFigureLabels[i], row, 2);
        grid->addWidget(DifferenceLabels[i], row, 3);
    }
    ScanMessage = MessageLabel(group, "ScanMessage");
    ScanMessage->hide();
    grid->addWidget(ScanMessage, static_cast<int>(FigureNames.size()) + 1, 0, 1, 4);
    WarningMessage = MessageLabel(group, "WarningMessage");
    WarningMessage->setProperty("role", "message");
    WarningMessage->hide();
    grid->addWidget(WarningMessage, static_cast<int>(FigureNames.size()) + 2, 0, 1, 4);
    return group;
}

TParameterTexts TCellPage::Texts() const
{
    TParameterTexts texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = Boxes[i]->text().toStdString();
    return texts;
}

void TCellPage::Recalculate()
{
    TLabCalculation calculation = RecalculateLab(Texts(), DecimalSeparator());
    ShowBoxStates(calculation);
    if (!calculation.Good()) {
        // A text refused while typed: what was shown before the typing, not
        // what a keystroke on the way made of it.
        if (Typing.Before()) {
            Current = *Typing.Before();
            ShowCurve();
            ShowFigures();
        }
        return;
    }
    Current = std::move(calculation);
    ShowCurve();
    ShowFigures();
}

void TCellPage::ShowCurve()
{
    // The chart draws the current delivered, −I.
    std::vector<double> delivered(Current.I.size());
    std::transform(Current.I.begin(), Current.I.end(), delivered.begin(), std::negate<>());
    const TCellFigures& figures = *Current.Exact;
    TCurveMarks marks;
    marks.Isc = TChartPoint{0, figures.Isc};
    if (figures.Voc)
        marks.Voc = TChartPoint{*figures.Voc, 0};
    marks.Maximum = TChartPoint{figures.Vmax, figures.Imax};
    Chart->ShowCurve(Current.V, delivered, marks, tr("I-V (exact)"));
}

void TCellPage::ShowBoxStates(const TLabCalculation& calculation)
{
    for (std::size_t i = 0; i < Boxes.size(); ++i) {
        const QString message = BoxMessageText(calculation.Boxes[i]);
        MarkInvalid(Boxes[i], !message.isEmpty());
        BoxMessages[i]->setText(message);
        BoxMessages[i]->setToolTip(Text(EscapeControls(calculation.Boxes[i].Detail)));
    }
    if (calculation.ModelFailure) {
        // No single box is to blame: a derived quantity (the current) leaves
        // the double range. The layer's own words are in the tooltip.
        ModelMessage->setText(tr("The exact model cannot compute this cell in double precision."));
        ModelMessage->setToolTip(Text(EscapeControls(*calculation.ModelFailure)));
        ModelMessage->show();
    } else {
        ModelMessage->hide();
    }
}

void TCellPage::ShowFigures()
{
    const char separator = DecimalSeparator();
    const auto exact = FigureValues(*Current.Exact);
    for (std::size_t i = 0; i < exact.size(); ++i)
        ExactFigureLabels[i]->setText(exact[i] ? Text(ShortValueText(*exact[i], separator)) : QString::fromUtf8(MissingFigureText));

    if (Current.Warning) {
        // The lab's own words, naming the box; the core's sentence with the
        // numbers in the tooltip.
        const QString efficiency = Text(ShortValueText(Current.Exact->Efficiency, separator));
        WarningMessage->setText(Current.Warning->Parameter == "Jph"
                                    ? tr("Efficiency %1 % is impossible: the photocurrent density Jph is more than "
                                         "the light can give.").arg(efficiency)
                                    : tr("Efficiency %1 % is impossible: Jo is too small, so the open-circuit "
                                         "voltage is too high.").arg(efficiency));
        WarningMessage->setToolTip(Text(EscapeControls(Current.Warning->Message)));
        WarningMessage->show();
    } else {
        WarningMessage->hide();
    }

    const TCalculationOutcome& scan = *Current.Scan;
    if (scan.Figures) {
        const auto scanTexts = FormatCellFigures(*scan.Figures, separator);
        const auto differences = RelativeDifferences(*Current.Exact, *scan.Figures);
        for (std::size_t i = 0; i < scanTexts.size(); ++i) {
            ScanFigureLabels[i]->setText(Text(scanTexts[i]));
            DifferenceLabels[i]->setText(differences[i] ? Text(DifferenceText(*differences[i], separator))
                                                        : QString::fromUtf8(MissingFigureText));
        }
        ScanMessage->hide();
    } else {
        for (std::size_t i = 0; i < ScanFigureLabels.size(); ++i) {
            ScanFigureLabels[i]->setText(QString::fromUtf8(MissingFigureText));
            DifferenceLabels[i]->clear();
        }
        const std::string message = scan.Failure ? FailureText(scan.Failure->Message) : std::string();
        ScanMessage->setText(tr("The classic scan fails: %1").arg(Text(message)));
        ScanMessage->show();
    }
}

bool TCellPage::LoadCurveFile(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    try {
        MeasuredCurve = LoadMeasuredFile(path);
    } catch (const ELabFile& failure) {
        ShowMessage(FileMessage, name + ": " + LabFileText(failure), true);
        return false;
    } catch (const EMeasuredFile& failure) {
        ShowMessage(FileMessage, name + ": " + MeasuredFileText(failure), true);
        return false;
    }
    StopFit({});
    FitResult.reset();
    FitMessage->clear();
    const std::size_t count = MeasuredCurve->Points.size();
    const std::size_t drawn = Chart->ShowMeasured(MeasuredCurve->Points);
    QString text = tr("%1: %n point(s)", nullptr, static_cast<int>(std::min<std::size_t>(count, INT_MAX))).arg(name);
    if (drawn < count)
        text += " " + tr("(%1 of them drawn, all fitted)").arg(static_cast<qulonglong>(drawn));
    if (MeasuredCurve->Negated)
        text += " " + tr("(generator convention: currents negated)");
    ShowMessage(FileMessage, text, false);
    return true;
}

bool TCellPage::FitMeasured()
{
    if (!MeasuredCurve) {
        FitMessage->setText(tr("Open a measured curve first (Ctrl+O)."));
        return false;
    }
    // A newer request supersedes the running one.
    StopFit({});
    // The worker reads only copies: the page may change or go meanwhile.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto points = std::make_shared<const std::vector<TIVPoint>>(MeasuredCurve->Points);
    const TParameterTexts texts = Texts();
    const char separator = DecimalSeparator();
    auto* watcher = new QFutureWatcher<TLabFit>(this);
    Running = TRunningFit{watcher, stop, texts, separator};
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        // A stopped fit's watcher still reports; it is no longer Running's.
        if (!Running || Running->Watcher != watcher)
            return;
        const char readWith = Running->Separator;
        Running.reset();
        ShowFitRunning(false);
        TLabFit fit;
        try {
            fit = watcher->result();
        } catch (const QUnhandledException& failure) {
            // Not a fit's failure (those come in the result) but one of the
            // worker's, such as memory running out: shown by the window's
            // event guard, as it would be without the worker.
            if (failure.exception())
                std::rethrow_exception(failure.exception());
            throw;
        }
        emit FitFinished(ShowFit(fit, readWith));
    });
    watcher->setFuture(QtConcurrent::run([texts, separator, points, stop] {
        return FitFromTexts(texts, separator, *points, stop.get());
    }));
    ShowFitRunning(true);
    ShowMessage(FitMessage,
                tr("Fitting %1 points…").arg(static_cast<qulonglong>(points->size())),
                false);
    FitMessage->setToolTip({});
    return true;
}

void TCellPage::StopFit(const QString& why)
{
    if (!Running)
        return;
    Running->Stop->store(true, std::memory_order_relaxed);
    Running.reset();
    ShowFitRunning(false);
    if (!why.isEmpty())
        ShowMessage(FitMessage, why, true);
}

void TCellPage::ShowFitRunning(bool running)
{
    FitButton->setEnabled(!running);
    FitAction->setEnabled(!running);
}

bool TCellPage::ShowFit(const TLabFit& fit, char separator)
{
    if (fit.BadBox) {
        ShowMessage(FitMessage, tr("The fit needs a valid %1.").arg(Text(ParameterNames[*fit.BadBox])), true);
        return false;
    }
    if (!fit.Result) {
        ShowMessage(FitMessage, tr("The fit fails: %1").arg(FitProblemText(fit)), true);
        // The fit's own words, with its numbers, for a closer look.
        FitMessage->setToolTip(Text(EscapeControls(FailureText(fit.Failure.value_or(std::string())))));
        return false;
    }
    FitMessage->setToolTip({});
    FitResult = fit.Result;

    const std::array<TFittedRow, 5> rows = FittedRows(*FitResult, separator);
    Filling = true;
    for (const TFittedRow& row : rows) {
        Boxes[row.Box]->setText(Text(row.Text));
        // The leading digits matter; the boxes are narrower than the texts.
        Boxes[row.Box]->setCursorPosition(0);
    }
    Filling = false;
    Recalculate();

    QString report;
    for (const TFittedRow& row : rows)
        report += QString("%1 = %2 ± %3 %4\n")
                      .arg(Text(row.Name), Text(row.Text), std::isinf(row.StandardError) ? tr("unbounded") : Text(ShortValueText(row.StandardError, separator)),
                           Text(row.Unit));
    report += tr("RMS residual %1 A over %2 points, %3 iterations")
                  .arg(Text(ShortValueText(FitResult->ResidualRms, separator)))
                  .arg(FitResult->Points)
                  .arg(FitResult->Iterations);
    ShowMessage(FitMessage, report, false);
    return true;
}

QString TCellPage::SaveTo(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    QByteArray content;
    if (extension == "png")
        content = Chart->Png();
    else if (extension == "svg")
        content = Chart->Svg(window()->windowTitle());
    else if (extension == "csv")
        content = QByteArray::fromStdString(CurveCsv(Current.V, Current.I, DecimalSeparator()));
    QString error;
    if (extension != "png" && extension != "svg" && extension != "csv")
        error = tr("Save as .png, .svg (the chart) or .csv (the curve), not \"%1\".").arg(QFileInfo(path).fileName());
    else if (content.isEmpty())
        error = tr("%1: the chart cannot be drawn").arg(QFileInfo(path).fileName());
    else if (const QString why = WriteWholeFile(path, content); !why.isEmpty())
        error = tr("%1 cannot be written (%2)").arg(path, why);
    ShowMessage(SaveMessage, error.isEmpty() ? tr("Saved %1").arg(QFileInfo(path).fileName()) : error,
                !error.isEmpty());
    return error;
}

void TCellPage::CopyFigures()
{
    // The fitted values go with the figures only while the figures are
    // those of the fitted cell; after an edit they would describe another.
    const bool fitShown = FitResult && Current.Parameters && FitDescribes(*FitResult, *Current.Parameters);
    QApplication::clipboard()->setText(
        Text(FiguresClipboardText(*Current.Exact, fitShown ? FitResult : std::optional<TFitResult>())));
}

void TCellPage::Pin()
{
    Chart->Pin();
}

void TCellPage::ClearPins()
{
    Chart->ClearPins();
}

void TCellPage::ResetZoom()
{
    Chart->ResetZoom();
}

void TCellPage::OpenFromDialog()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open measured curve"), QString(),
                                                      tr("CSV files (*.csv);;All files (*)"));
    if (!path.isEmpty())
        LoadCurveFile(path);
}

void TCellPage::SaveFromDialog()
{
    QString selected;
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Save chart or curve"), "iv.png",
        tr("PNG image (*.png);;SVG image (*.svg);;Curve as CSV (*.csv)"), &selected);
    if (path.isEmpty())
        return;
    // A name typed without extension takes the chosen filter's ("*.svg)").
    if (QFileInfo(path).suffix().isEmpty() && selected.contains("*."))
        SaveTo(path + selected.mid(selected.indexOf("*.") + 1).chopped(1));
    else
        SaveTo(path);
}

void TCellPage::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls() && event->mimeData()->urls().first().isLocalFile())
        event->acceptProposedAction();
}

void TCellPage::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    LoadCurveFile(urls.first().toLocalFile());
    event->acceptProposedAction();
}
