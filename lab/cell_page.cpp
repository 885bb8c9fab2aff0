#include "lab/cell_page.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsEllipseItem>
#include <QGraphicsSimpleTextItem>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScatterSeries>
#include <QSplitter>
#include <QStyle>
#include <QSvgGenerator>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "lab/chart_view.h"
#include "lab/lab_texts.h"
#include "text/failure_text.h"
#include "text/number_text.h"
#include "desktop/decimal_separator.h"

namespace {

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

QLabel* ValueLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The message shown beside a box, in the user's language; the layer's own
// message is added where it says more than the kind.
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
        return TCellPage::tr("outside the model: %1").arg(Text(status.Detail));
    }
    return {};
}

QString MeasuredFileText(const EMeasuredFile& failure)
{
    const QString field = Text(failure.Field);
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
    }
    return Text(failure.what());
}

void SetInvalid(QLineEdit* box, bool invalid)
{
    if (box->property("invalid").toBool() == invalid)
        return;
    box->setProperty("invalid", invalid);
    // The style sheet's selector reads the property only when polished.
    box->style()->unpolish(box);
    box->style()->polish(box);
}

void HideFromLegend(QChart* chart, QAbstractSeries* series)
{
    for (QLegendMarker* marker : chart->legend()->markers(series))
        marker->setVisible(false);
}

// The smallest step of at least the given size among the factors times a
// power of ten.
double NiceStep(double least, std::initializer_list<double> factors = {1, 2, 2.5, 5})
{
    if (!(least > 0) || !std::isfinite(least))
        return 1;
    const double decade = std::pow(10.0, std::floor(std::log10(least)));
    for (double factor : factors)
        if (factor * decade >= least * (1 - 1e-12))
            return factor * decade;
    return 10 * decade;
}

// Ticks covering low ≤ 0 ≤ high with about the given number of intervals;
// headroom is the share left free above high.
struct TAxisTicks {
    double Step;
    int Below; // intervals below 0
    int Above; // intervals above 0
};

TAxisTicks NiceTicks(double low, double high, int intervals, double headroom)
{
    low = std::min(low, 0.0);
    high = std::max(high, 0.0);
    if (!(high - low > 0) || !std::isfinite(high - low))
        return {1, 0, 1};
    const double step = NiceStep((high - low) / intervals);
    return {step, static_cast<int>(std::ceil(-low / step - 1e-9)),
            std::max(1, static_cast<int>(std::ceil(high * (1 + headroom) / step - 1e-9)))};
}

QScatterSeries* Marker(const QString& name, const QColor& color, QScatterSeries::MarkerShape shape)
{
    auto* marker = new QScatterSeries;
    marker->setName(name);
    marker->setColor(color);
    marker->setBorderColor(color.darker());
    marker->setMarkerShape(shape);
    marker->setMarkerSize(11);
    return marker;
}

} // namespace

TCellPage::TCellPage(const TParameterTexts& texts, QWidget* parent)
    : TLabPage(parent)
{
    setObjectName("CellPage");
    setAcceptDrops(true);

    BuildActions();
    BuildChart();

    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->addWidget(BuildParameters());

    auto* buttons = new QHBoxLayout;
    PinButton = new QPushButton(tr("Pin"), left);
    PinButton->setObjectName("PinButton");
    PinButton->setToolTip(tr("Keep the current curve as a grey reference"));
    ClearPinsButton = new QPushButton(tr("Clear pins"), left);
    ClearPinsButton->setObjectName("ClearPinsButton");
    FitButton = new QPushButton(tr("Fit"), left);
    FitButton->setObjectName("FitButton");
    FitButton->setToolTip(tr("Fit Jo, Jph, Rs, Rsh and n to the measured curve (Ctrl+F)"));
    buttons->addWidget(PinButton);
    buttons->addWidget(ClearPinsButton);
    buttons->addStretch();
    buttons->addWidget(FitButton);
    leftLayout->addLayout(buttons);
    connect(PinButton, &QPushButton::clicked, this, &TCellPage::Pin);
    connect(ClearPinsButton, &QPushButton::clicked, this, &TCellPage::ClearPins);
    connect(FitButton, &QPushButton::clicked, this, &TCellPage::FitMeasured);

    leftLayout->addWidget(BuildFigures());

    auto* measuredBox = new QGroupBox(tr("Measured curve"), left);
    auto* measuredLayout = new QVBoxLayout(measuredBox);
    FileMessage = ValueLabel(measuredBox, "FileMessage");
    FileMessage->setWordWrap(true);
    FileMessage->setText(tr("Open a CSV file with the columns V,I (Ctrl+O) or drop it on the window."));
    FitMessage = ValueLabel(measuredBox, "FitMessage");
    FitMessage->setWordWrap(true);
    measuredLayout->addWidget(FileMessage);
    measuredLayout->addWidget(FitMessage);
    leftLayout->addWidget(measuredBox);
    leftLayout->addStretch();

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(ChartView, 1);
    HoverMessage = ValueLabel(right, "HoverMessage");
    HoverMessage->setText(tr("Drag a rectangle to zoom, double-click to reset."));
    rightLayout->addWidget(HoverMessage);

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
    for (QLineEdit* box : Boxes)
        connect(box, &QLineEdit::textChanged, this, [this] {
            if (!Filling)
                Recalculate();
        });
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
    FitAction = action(tr("&Fit measured curve"), "FitAction", QKeySequence(Qt::CTRL | Qt::Key_F),
                       &TCellPage::FitMeasured);
    PinAction = action(tr("&Pin"), "PinAction", QKeySequence(Qt::CTRL | Qt::Key_P), &TCellPage::Pin);
    ClearPinsAction = action(tr("C&lear pins"), "ClearPinsAction", QKeySequence(), &TCellPage::ClearPins);
    ResetZoomAction = action(tr("&Reset zoom"), "ResetZoomAction", QKeySequence(), &TCellPage::ResetZoom);

    CurveMenu = new QMenu(tr("&Curve"), this);
    CurveMenu->addActions({FitAction, PinAction, ClearPinsAction});
    CurveMenu->addSeparator();
    CurveMenu->addAction(ResetZoomAction);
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
    Recalculate();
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
        auto* name = new QLabel(Text(std::string(ParameterNames[i])), group);
        name->setToolTip(descriptions[i]);
        Boxes[i] = new QLineEdit(group);
        Boxes[i]->setObjectName(QStringLiteral("Box") + Text(std::string(ParameterNames[i])));
        // The boxes accept texts of any length, as the classic ones do.
        Boxes[i]->setMaxLength(std::numeric_limits<int>::max());
        Boxes[i]->setToolTip(descriptions[i]);
        name->setBuddy(Boxes[i]);
        const std::string_view unit = ParameterUnits[i];
        auto* unitLabel = new QLabel(unit.empty() ? QString() : "[" + Text(std::string(unit)) + "]", group);
        BoxMessages[i] = ValueLabel(group, "");
        BoxMessages[i]->setObjectName(QStringLiteral("Message") + Text(std::string(ParameterNames[i])));
        BoxMessages[i]->setProperty("role", "message");
        BoxMessages[i]->setWordWrap(true);
        grid->addWidget(name, row, 0);
        grid->addWidget(Boxes[i], row, 1);
        grid->addWidget(unitLabel, row, 2);
        grid->addWidget(BoxMessages[i], row, 3);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    for (std::size_t i = 1; i < Boxes.size(); ++i)
        setTabOrder(Boxes[i - 1], Boxes[i]);

    ModelMessage = ValueLabel(group, "ModelMessage");
    ModelMessage->setProperty("role", "message");
    ModelMessage->setWordWrap(true);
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
        auto* name = new QLabel(Text(std::string(FigureNames[i])) +
                                    (unit.empty() ? QString() : " [" + Text(std::string(unit)) + "]"),
                                group);
        name->setToolTip(toolTips[i]);
        const QString suffix = Text(std::string(FigureNames[i]));
        ExactFigureLabels[i] = ValueLabel(group, "");
        ExactFigureLabels[i]->setObjectName("Exact" + suffix);
        ScanFigureLabels[i] = ValueLabel(group, "");
        ScanFigureLabels[i]->setObjectName("Scan" + suffix);
        DifferenceLabels[i] = ValueLabel(group, "");
        DifferenceLabels[i]->setObjectName("Difference" + suffix);
        grid->addWidget(name, row, 0);
        grid->addWidget(ExactFigureLabels[i], row, 1);
        grid->addWidget(ScanFigureLabels[i], row, 2);
        grid->addWidget(DifferenceLabels[i], row, 3);
    }
    ScanMessage = ValueLabel(group, "ScanMessage");
    ScanMessage->setWordWrap(true);
    ScanMessage->hide();
    grid->addWidget(ScanMessage, static_cast<int>(FigureNames.size()) + 1, 0, 1, 4);
    return group;
}

void TCellPage::BuildChart()
{
    auto* chart = new QChart;
    chart->setTitle(tr("I-V characteristic"));
    chart->legend()->setAlignment(Qt::AlignBottom);

    IvSeries = new QLineSeries;
    IvSeries->setName(tr("I-V (exact)"));
    IvSeries->setPen(QPen(QColor(0x1f, 0x5f, 0xa8), 2.2));
    PvSeries = new QLineSeries;
    PvSeries->setName(tr("P-V"));
    PvSeries->setPen(QPen(QColor(0xd3, 0x6b, 0x12), 1.6, Qt::DashLine));
    MeasuredSeries = Marker(tr("Measured"), QColor(0x2e, 0x8b, 0x57), QScatterSeries::MarkerShapeCircle);
    MeasuredSeries->setMarkerSize(6);
    IscMarker = Marker(tr("Isc"), QColor(0x8e, 0x44, 0xad), QScatterSeries::MarkerShapeRectangle);
    VocMarker = Marker(tr("Voc"), QColor(0xc0, 0x39, 0x2b), QScatterSeries::MarkerShapeRectangle);
    MppMarker = Marker(tr("Max. power"), QColor(0xf3, 0x9c, 0x12), QScatterSeries::MarkerShapeCircle);

    IvSeries->setObjectName("IvSeries");
    PvSeries->setObjectName("PvSeries");
    MeasuredSeries->setObjectName("MeasuredSeries");
    IscMarker->setObjectName("IscMarker");
    VocMarker->setObjectName("VocMarker");
    MppMarker->setObjectName("MppMarker");

    // The I-V curve first: the hover maps the cursor through it.
    for (QAbstractSeries* series : std::initializer_list<QAbstractSeries*>{
             IvSeries, PvSeries, MeasuredSeries, IscMarker, VocMarker, MppMarker})
        chart->addSeries(series);

    VoltageAxis = new QValueAxis;
    VoltageAxis->setObjectName("VoltageAxis");
    VoltageAxis->setTitleText(tr("Voltage V [V]"));
    VoltageAxis->setLabelFormat("%.3g");
    CurrentAxis = new QValueAxis;
    CurrentAxis->setObjectName("CurrentAxis");
    CurrentAxis->setTitleText(tr("Current −I [A] (positive while delivering)"));
    CurrentAxis->setLabelFormat("%.3g");
    PowerAxis = new QValueAxis;
    PowerAxis->setObjectName("PowerAxis");
    PowerAxis->setTitleText(tr("Power P = −V·I [W]"));
    PowerAxis->setLabelFormat("%.3g");
    PowerAxis->setGridLineVisible(false);
    chart->addAxis(VoltageAxis, Qt::AlignBottom);
    chart->addAxis(CurrentAxis, Qt::AlignLeft);
    chart->addAxis(PowerAxis, Qt::AlignRight);
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(VoltageAxis);
        series->attachAxis(series == PvSeries ? PowerAxis : CurrentAxis);
    }
    MeasuredSeries->setVisible(false);

    ChartView = new TLabChartView(chart);
    ChartView->setObjectName("ChartView");
    ChartView->setMinimumSize(480, 360);
    ChartView->OnHover = [this](QPointF value) { ShowHover(value); };
    ChartView->OnLeave = [this] { HideHover(); };
    ChartView->OnDoubleClick = [this] { ResetZoom(); };

    HoverDot = new QGraphicsEllipseItem(-4, -4, 8, 8, chart);
    HoverDot->setBrush(Qt::black);
    HoverDot->setZValue(20);
    HoverText = new QGraphicsSimpleTextItem(chart);
    HoverText->setZValue(20);
    HoverDot->hide();
    HoverText->hide();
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
    if (!calculation.Good())
        return;
    Current = std::move(calculation);
    ShowCurve();
    ShowFigures();
}

void TCellPage::ShowBoxStates(const TLabCalculation& calculation)
{
    for (std::size_t i = 0; i < Boxes.size(); ++i) {
        const QString message = BoxMessageText(calculation.Boxes[i]);
        SetInvalid(Boxes[i], !message.isEmpty());
        BoxMessages[i]->setText(message);
        BoxMessages[i]->setToolTip(Text(calculation.Boxes[i].Detail));
    }
    if (calculation.ModelFailure) {
        ModelMessage->setText(tr("The exact model fails: %1").arg(Text(FailureText(*calculation.ModelFailure))));
        ModelMessage->show();
    } else {
        ModelMessage->hide();
    }
}

void TCellPage::ShowCurve()
{
    QList<QPointF> iv, pv;
    iv.reserve(static_cast<qsizetype>(Current.V.size()));
    pv.reserve(static_cast<qsizetype>(Current.V.size()));
    for (std::size_t k = 0; k < Current.V.size(); ++k) {
        const double delivered = -Current.I[k];
        iv.append({Current.V[k], delivered});
        pv.append({Current.V[k], Current.V[k] * delivered});
    }
    IvSeries->replace(iv);
    PvSeries->replace(pv);

    const TCellFigures& figures = *Current.Exact;
    IscMarker->replace(QList<QPointF>{{0.0, figures.Isc}});
    VocMarker->replace(figures.Voc ? QList<QPointF>{{*figures.Voc, 0.0}} : QList<QPointF>{});
    MppMarker->replace(QList<QPointF>{{figures.Vmax, figures.Imax}});
    if (!ChartView->chart()->isZoomed())
        ApplyAutomaticRanges();
}

void TCellPage::ApplyAutomaticRanges()
{
    double vMax = 0, iMin = 0, iMax = 0, pMin = 0, pMax = 0;
    const auto setAxisRange = [](QValueAxis* axis, double low, double high, int ticks) {
        const TAxisTicks nice = NiceTicks(low, high, ticks - 1, 0);
        axis->setRange(-nice.Below * nice.Step, nice.Above * nice.Step);
        axis->setTickCount(nice.Below + nice.Above + 1);
    };
    const auto include = [&](const QLineSeries* series) {
        for (const QPointF& point : series->points()) {
            vMax = std::max(vMax, point.x());
            iMin = std::min(iMin, point.y());
            iMax = std::max(iMax, point.y());
        }
    };
    include(IvSeries);
    for (const QLineSeries* pin : PinSeries)
        include(pin);
    if (MeasuredSeries->isVisible())
        for (const QPointF& point : MeasuredSeries->points()) {
            vMax = std::max(vMax, point.x());
            iMin = std::min(iMin, point.y());
            iMax = std::max(iMax, point.y());
        }
    for (const QPointF& point : PvSeries->points()) {
        pMin = std::min(pMin, point.y());
        pMax = std::max(pMax, point.y());
    }
    // Past Voc the current turns steeply; a little of it is enough to see
    // the crossing without squashing the delivering part.
    // A cell without photocurrent delivers nothing: all of it is shown.
    if (iMax > 0)
        iMin = std::max(iMin, -0.25 * iMax);
    if (pMax > 0)
        pMin = std::max(pMin, -0.25 * pMax);
    setAxisRange(VoltageAxis, 0, vMax, 6);
    // Current and power share their ticks, so their zero lines coincide:
    // the same steps below and above 0 on both, each axis its own step.
    const TAxisTicks current = NiceTicks(iMin, iMax, 5, 0.02);
    // Finer steps for power, whose tick count is the current's.
    const double powerStep = NiceStep(std::max(pMax * 1.02 / current.Above,
                                               current.Below > 0 ? -pMin / current.Below : 0.0),
                                      {1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6, 8});
    CurrentAxis->setRange(-current.Below * current.Step, current.Above * current.Step);
    PowerAxis->setRange(-current.Below * powerStep, current.Above * powerStep);
    CurrentAxis->setTickCount(current.Below + current.Above + 1);
    PowerAxis->setTickCount(current.Below + current.Above + 1);
}

void TCellPage::ShowFigures()
{
    const char separator = DecimalSeparator();
    const auto exact = FigureValues(*Current.Exact);
    for (std::size_t i = 0; i < exact.size(); ++i)
        ExactFigureLabels[i]->setText(exact[i] ? Text(ShortValueText(*exact[i], separator)) : Text(MissingFigureText));

    const TCalculationOutcome& scan = *Current.Scan;
    if (scan.Figures) {
        const auto scanTexts = FormatCellFigures(*scan.Figures, separator);
        const auto differences = RelativeDifferences(*Current.Exact, *scan.Figures);
        for (std::size_t i = 0; i < scanTexts.size(); ++i) {
            ScanFigureLabels[i]->setText(Text(scanTexts[i]));
            DifferenceLabels[i]->setText(differences[i] ? Text(DifferenceText(*differences[i], separator))
                                                        : Text(MissingFigureText));
        }
        ScanMessage->hide();
    } else {
        for (std::size_t i = 0; i < ScanFigureLabels.size(); ++i) {
            ScanFigureLabels[i]->setText(Text(MissingFigureText));
            DifferenceLabels[i]->clear();
        }
        const std::string message = scan.Failure ? FailureText(scan.Failure->Message) : std::string();
        ScanMessage->setText(tr("The classic scan fails: %1").arg(Text(message)));
        ScanMessage->show();
    }
}

void TCellPage::ShowMeasured()
{
    QList<QPointF> points;
    if (MeasuredCurve)
        for (const TIVPoint& point : MeasuredCurve->Points)
            points.append({point.V, -point.I});
    MeasuredSeries->replace(points);
    MeasuredSeries->setVisible(MeasuredCurve.has_value());
    ApplyAutomaticRanges();
}

bool TCellPage::LoadCurveFile(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        FileMessage->setText(tr("%1: cannot be read (%2)").arg(name, file.errorString()));
        FileMessage->setProperty("role", "message");
        FileMessage->style()->polish(FileMessage);
        return false;
    }
    const QByteArray content = file.readAll();
    try {
        MeasuredCurve = ReadMeasuredCurve(std::string_view(content.constData(), static_cast<std::size_t>(content.size())));
    } catch (const EMeasuredFile& failure) {
        FileMessage->setText(name + ": " + MeasuredFileText(failure));
        FileMessage->setProperty("role", "message");
        FileMessage->style()->polish(FileMessage);
        return false;
    }
    FitResult.reset();
    FitMessage->clear();
    const auto count = static_cast<qlonglong>(MeasuredCurve->Points.size());
    QString text = tr("%1: %n point(s)", nullptr, static_cast<int>(count)).arg(name);
    if (MeasuredCurve->Negated)
        text += " " + tr("(generator convention: currents negated)");
    FileMessage->setText(text);
    FileMessage->setProperty("role", QVariant());
    FileMessage->style()->polish(FileMessage);
    ShowMeasured();
    return true;
}

bool TCellPage::FitMeasured()
{
    if (!MeasuredCurve) {
        FitMessage->setText(tr("Open a measured curve first (Ctrl+O)."));
        return false;
    }
    const char separator = DecimalSeparator();
    const TLabCalculation state = RecalculateLab(Texts(), separator);
    // The fit needs only S and T from the boxes.
    const std::size_t conditionBoxes[] = {0, 6};
    for (std::size_t box : conditionBoxes)
        if (state.Boxes[box].Problem == TBoxProblem::NotANumber || state.Boxes[box].Problem == TBoxProblem::TooLarge ||
            state.Boxes[box].Problem == TBoxProblem::MustBePositive) {
            FitMessage->setText(tr("The fit needs a valid %1.").arg(Text(std::string(ParameterNames[box]))));
            return false;
        }
    double S = 0, T = 0;
    try {
        S = ParseNumber(Texts()[0], separator);
        T = ParseNumber(Texts()[6], separator);
        FitResult = FitCurve(MeasuredCurve->Points, TFitConditions{S, T});
    } catch (const Exception& failure) {
        FitMessage->setText(tr("The fit fails: %1").arg(Text(FailureText(failure.what()))));
        return false;
    }

    const auto texts = FittedBoxTexts(*FitResult, separator);
    Filling = true;
    for (std::size_t k = 0; k < FittedBoxes.size(); ++k) {
        Boxes[FittedBoxes[k]]->setText(Text(texts[k]));
        // The leading digits matter; the boxes are narrower than the texts.
        Boxes[FittedBoxes[k]]->setCursorPosition(0);
    }
    Filling = false;
    Recalculate();

    const TFittedValues& error = FitResult->StandardError;
    const double errors[] = {error.Jo, error.Jph, error.Rs, error.Rsh, error.n};
    QString report = "<table>";
    for (std::size_t k = 0; k < FittedBoxes.size(); ++k) {
        const std::size_t box = FittedBoxes[k];
        report += QString("<tr><td>%1</td><td>%2</td><td>± %3</td><td>%4</td></tr>")
                      .arg(Text(std::string(ParameterNames[box])), Text(texts[k]),
                           Text(ShortValueText(errors[k], separator)), Text(std::string(ParameterUnits[box])));
    }
    report += "</table>";
    report += tr("RMS residual %1 A over %2 points, %3 iterations")
                  .arg(Text(ShortValueText(FitResult->ResidualRms, separator)))
                  .arg(FitResult->Points)
                  .arg(FitResult->Iterations);
    FitMessage->setText(report);
    return true;
}

QString TCellPage::SaveTo(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    QString error;
    if (extension == "png") {
        if (!ChartView->grab().save(path, "PNG"))
            error = tr("%1 cannot be written").arg(path);
    } else if (extension == "svg") {
        QSvgGenerator generator;
        generator.setFileName(path);
        generator.setSize(ChartView->size());
        generator.setViewBox(QRect(QPoint(0, 0), ChartView->size()));
        generator.setTitle(windowTitle());
        QPainter painter;
        if (!painter.begin(&generator)) {
            error = tr("%1 cannot be written").arg(path);
        } else {
            ChartView->render(&painter);
            painter.end();
        }
    } else if (extension == "csv") {
        QSaveFile file(path);
        const std::string csv = CurveCsv(Current.V, Current.I, DecimalSeparator());
        if (!file.open(QIODevice::WriteOnly) || file.write(csv.data(), static_cast<qint64>(csv.size())) < 0 ||
            !file.commit())
            error = tr("%1 cannot be written (%2)").arg(path, file.errorString());
    } else {
        error = tr("Save as .png, .svg (the chart) or .csv (the curve), not \"%1\".").arg(QFileInfo(path).fileName());
    }
    HoverMessage->setText(error.isEmpty() ? tr("Saved %1").arg(QFileInfo(path).fileName()) : error);
    return error;
}

void TCellPage::CopyFigures()
{
    QApplication::clipboard()->setText(Text(FiguresClipboardText(*Current.Exact, FitResult)));
}

void TCellPage::Pin()
{
    auto* pin = new QLineSeries;
    pin->setName(tr("Pinned"));
    pin->setObjectName("PinnedSeries");
    pin->setPen(QPen(QColor(150, 150, 150), 1.5));
    pin->replace(IvSeries->points());
    QChart* chart = ChartView->chart();
    chart->addSeries(pin);
    pin->attachAxis(VoltageAxis);
    pin->attachAxis(CurrentAxis);
    // One legend entry stands for all pins.
    if (!PinSeries.empty())
        HideFromLegend(chart, pin);
    PinSeries.push_back(pin);
}

void TCellPage::ClearPins()
{
    for (QLineSeries* pin : PinSeries) {
        ChartView->chart()->removeSeries(pin);
        delete pin;
    }
    PinSeries.clear();
}

void TCellPage::ResetZoom()
{
    ChartView->chart()->zoomReset();
    ApplyAutomaticRanges();
}

void TCellPage::ShowHover(QPointF value)
{
    const double v = value.x();
    const auto current = CurrentAt(Current.V, Current.I, v);
    if (!current) {
        HideHover();
        return;
    }
    const char separator = DecimalSeparator();
    const double delivered = -*current;
    const QString text = tr("V = %1 V   I = %2 A   P = %3 W")
                             .arg(Text(ShortValueText(v, separator)), Text(ShortValueText(*current, separator)),
                                  Text(ShortValueText(v * delivered, separator)));
    HoverMessage->setText(text);
    QChart* chart = ChartView->chart();
    const QPointF onCurve = chart->mapToPosition(QPointF(v, delivered), IvSeries);
    HoverDot->setPos(onCurve);
    HoverText->setText(text);
    // Beside the point, kept inside the plot area.
    QPointF textPosition = onCurve + QPointF(10, -24);
    const QRectF area = chart->plotArea();
    textPosition.setX(std::min(textPosition.x(), area.right() - HoverText->boundingRect().width()));
    textPosition.setY(std::max(textPosition.y(), area.top()));
    HoverText->setPos(textPosition);
    HoverDot->setVisible(area.contains(onCurve));
    HoverText->show();
}

void TCellPage::HideHover()
{
    HoverDot->hide();
    HoverText->hide();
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
