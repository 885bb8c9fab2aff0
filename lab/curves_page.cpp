#include "lab/curves_page.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLogValueAxis>
#include <QMenu>
#include <QPushButton>
#include <QScatterSeries>
#include <QSplitter>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/diode.h"
#include "core/errors.h"
#include "desktop/decimal_separator.h"
#include "lab/curve_set_model.h"
#include "lab/lab_chart.h"
#include "lab/model_fit_window.h"
#include "lab/translate_window.h"
#include "text/failure_text.h"
#include "text/number_text.h"

namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString Shown(double x)
{
    if (std::isnan(x))
        return {};
    if (std::isinf(x))
        return QStringLiteral("∞");
    QString text = QString::number(x, 'g', 6);
    if (DecimalSeparator() != '.')
        text.replace('.', QChar(DecimalSeparator()));
    return text;
}

// The table's columns: the curve, its condition and points, then the fitted
// quantities in FittedQuantityNames order, then what the fit says.
enum Column { CurveColumn, GColumn, TcColumn, PointsColumn, FirstFitted };
constexpr int NoteColumn = FirstFitted + static_cast<int>(FittedQuantityNames.size());

void ShowMessage(QLabel* label, const QString& text, bool error)
{
    label->setText(text);
    label->setStyleSheet(error ? "color: #b03a2e" : "");
}

}  // namespace

struct TCurvesPageState {
    TLabCurveFile File;
    std::vector<std::optional<TCurveSetFit>> CurveFits;
};

const std::vector<TCurveRecord>& TCurvesPage::Curves() const { return State->File.Curves; }
const std::vector<std::optional<TCurveSetFit>>& TCurvesPage::Fits() const { return State->CurveFits; }

TCurvesPage::TCurvesPage(QWidget* parent) : TLabPage(parent), State(std::make_unique<TCurvesPageState>())
{
    OpenAction = new QAction(tr("&Open curves…"), this);
    OpenAction->setObjectName("OpenCurvesAction");
    OpenAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(OpenAction, &QAction::triggered, this, &TCurvesPage::OpenFromDialog);
    TranslateAction = new QAction(tr("&Translate…"), this);
    TranslateAction->setObjectName("TranslateAction");
    TranslateAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    TranslateAction->setEnabled(false);
    connect(TranslateAction, &QAction::triggered, this, &TCurvesPage::OpenTranslate);
    CurvesMenu = new QMenu(tr("&Curves"), this);
    CurvesMenu->addAction(TranslateAction);
    ModelAction = new QAction(tr("&Model from curves…"), this);
    ModelAction->setObjectName("ModelFromCurvesAction");
    ModelAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    ModelAction->setEnabled(false);
    connect(ModelAction, &QAction::triggered, this, &TCurvesPage::OpenModelFit);
    CurvesMenu->addAction(ModelAction);

    Chart = new TLabChart(TCurrentSign::Delivered, this);
    Chart->SetTitle(tr("Measured curve and its fit"));
    auto* right = new QSplitter(Qt::Vertical, this);
    right->addWidget(Chart);
    right->addWidget(BuildScatter());
    right->setStretchFactor(0, 3);
    right->setStretchFactor(1, 2);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(BuildSide());
    splitter->addWidget(right);
    splitter->setSizes({560, 620});
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(splitter);
    setFocusProxy(Table);
}

TCurvesPage::~TCurvesPage() { StopFits(); }

QWidget* TCurvesPage::BuildSide()
{
    auto* side = new QWidget(this);
    auto* layout = new QVBoxLayout(side);
    auto* top = new QHBoxLayout;
    auto* open = new QPushButton(tr("Open curves…"), side);
    open->setObjectName("OpenCurvesButton");
    open->setToolTip(tr("A CSV of many curves (columns curve, V, I, and G, Tc where known) or of one curve (V, I)"));
    connect(open, &QPushButton::clicked, this, &TCurvesPage::OpenFromDialog);
    top->addWidget(open);
    const auto box = [side](const char* name, const QString& tip) {
        auto* b = new QLineEdit(side);
        b->setObjectName(name);
        b->setToolTip(tip);
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance("10000.0") + 12);
        b->setMaximumWidth(90);
        return b;
    };
    BoxNs = box("CurvesBoxNs", tr("The module's cells in series: the fit is in the module's form"));
    BoxG = box("CurvesBoxG", tr("Irradiance of the curves the file gives no G for, W/m²"));
    BoxTc = box("CurvesBoxTc", tr("Cell temperature of the curves the file gives no Tc for, °C"));
    BoxTc->setText("25");
    top->addWidget(new QLabel(tr("Ns"), side));
    top->addWidget(BoxNs);
    top->addWidget(new QLabel(tr("G (W/m²)"), side));
    top->addWidget(BoxG);
    top->addWidget(new QLabel(tr("Tc (°C)"), side));
    top->addWidget(BoxTc);
    TranslateButton = new QPushButton(tr("Translate…"), side);
    TranslateButton->setObjectName("TranslateButton");
    TranslateButton->setToolTip(tr("Bring the curves to another condition by a correction procedure (Ctrl+T)"));
    TranslateButton->setEnabled(false);
    connect(TranslateButton, &QPushButton::clicked, this, &TCurvesPage::OpenTranslate);
    ModelButton = new QPushButton(tr("Model from curves…"), side);
    ModelButton->setObjectName("ModelFromCurvesButton");
    ModelButton->setToolTip(tr("Fit the module's reference model to every curve at once (Ctrl+M)"));
    ModelButton->setEnabled(false);
    connect(ModelButton, &QPushButton::clicked, this, &TCurvesPage::OpenModelFit);
    top->addStretch();
    top->addWidget(TranslateButton);
    top->addWidget(ModelButton);
    layout->addLayout(top);
    for (QLineEdit* b : {BoxNs, BoxG, BoxTc})
        connect(b, &QLineEdit::editingFinished, this, &TCurvesPage::SettingsEdited);

    FileLabel = new QLabel(tr("Open a file of measured module curves."), side);
    FileLabel->setObjectName("CurvesFile");
    FileLabel->setWordWrap(true);
    FileLabel->setTextFormat(Qt::PlainText);
    FileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(FileLabel);
    FitMessage = new QLabel(side);
    FitMessage->setObjectName("CurvesFitMessage");
    FitMessage->setWordWrap(true);
    FitMessage->setTextFormat(Qt::PlainText);
    layout->addWidget(FitMessage);

    Table = new QTableWidget(side);
    Table->setObjectName("CurveTable");
    Table->setColumnCount(NoteColumn + 1);
    QStringList headers{tr("Curve"), tr("G (W/m²)"), tr("Tc (°C)"), tr("Points")};
    for (std::size_t k = 0; k < FittedQuantityNames.size(); ++k)
        headers << (FittedQuantityUnits[k].empty() ? Text(FittedQuantityNames[k])
                                                   : QString("%1 (%2)").arg(Text(FittedQuantityNames[k]),
                                                                            Text(FittedQuantityUnits[k])));
    headers << tr("Note");
    Table->setHorizontalHeaderLabels(headers);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->verticalHeader()->hide();
    Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 6);
    Table->horizontalHeader()->setStretchLastSection(true);
    connect(Table, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row >= 0 && row != Chosen)
            ChooseCurve(row);
    });
    layout->addWidget(Table, 1);
    return side;
}

QWidget* TCurvesPage::BuildScatter()
{
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* choices = new QHBoxLayout;
    ScatterQuantity = new QComboBox(panel);
    ScatterQuantity->setObjectName("ScatterQuantity");
    for (std::string_view name : FittedQuantityNames)
        ScatterQuantity->addItem(Text(name));
    ScatterQuantity->setCurrentIndex(static_cast<int>(TFittedQuantity::Rs));
    ScatterAgainst = new QComboBox(panel);
    ScatterAgainst->setObjectName("ScatterAgainst");
    ScatterAgainst->addItems({tr("against G"), tr("against Tc")});
    choices->addWidget(new QLabel(tr("Fitted"), panel));
    choices->addWidget(ScatterQuantity);
    choices->addWidget(ScatterAgainst);
    ScatterMessage = new QLabel(panel);
    ScatterMessage->setObjectName("ScatterMessage");
    choices->addWidget(ScatterMessage, 1);
    layout->addLayout(choices);
    Scatter = new QChart;
    Scatter->legend()->hide();
    auto* view = new QChartView(Scatter, panel);
    view->setObjectName("ScatterView");
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(160);
    layout->addWidget(view, 1);
    connect(ScatterQuantity, &QComboBox::currentIndexChanged, this, &TCurvesPage::ShowScatter);
    connect(ScatterAgainst, &QComboBox::currentIndexChanged, this, &TCurvesPage::ShowScatter);
    return panel;
}

QList<QAction*> TCurvesPage::FileActions() const { return {OpenAction}; }
QList<QMenu*> TCurvesPage::PageMenus() const { return {CurvesMenu}; }

void TCurvesPage::OpenFromDialog()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open measured curves"), {},
                                                      tr("Measured curves (*.csv);;All files (*)"));
    if (!path.isEmpty())
        LoadCurves(path);
}

bool TCurvesPage::LoadCurves(const QString& path)
{
    TLabCurveFile file;
    try {
        file = ReadLabCurveFile(path.toStdString());
    } catch (const Exception& e) {
        ShowMessage(FileLabel, tr("%1 was not opened: %2").arg(QFileInfo(path).fileName(), Text(FailureText(e.what()))),
                    true);
        return false;
    }
    StopFits();
    State->File = std::move(file);
    State->CurveFits.assign(State->File.Curves.size(), std::nullopt);
    Chosen = -1;
    const auto count = static_cast<qulonglong>(State->File.Curves.size());
    const auto unusable = static_cast<qulonglong>(std::count_if(
        State->File.Curves.begin(), State->File.Curves.end(), [](const TCurveRecord& c) { return !c.Problem.empty(); }));
    QString text = State->File.Single ? tr("%1: one curve (its G and Tc from the boxes)").arg(QFileInfo(path).fileName())
                               : tr("%1: %2 curves").arg(QFileInfo(path).fileName()).arg(count);
    if (unusable > 0)
        text += " " + tr("(%1 cannot be used; the table says why)").arg(unusable);
    ShowMessage(FileLabel, text, false);
    {
        const QSignalBlocker block(Table);
        Table->clearContents();
        Table->setRowCount(static_cast<int>(State->File.Curves.size()));
        for (std::size_t k = 0; k < State->File.Curves.size(); ++k)
            FillRow(static_cast<int>(k));
        Table->resizeColumnsToContents();
    }
    TranslateButton->setEnabled(!State->File.Curves.empty());
    TranslateAction->setEnabled(!State->File.Curves.empty());
    ModelButton->setEnabled(!State->File.Curves.empty());
    ModelAction->setEnabled(!State->File.Curves.empty());
    Source = QFileInfo(path).fileName();
    if (!State->File.Curves.empty())
        ChooseCurve(0);
    ShowScatter();
    if (BoxNs->text().trimmed().isEmpty())
        ShowMessage(FitMessage, tr("Type the module's cells in series (Ns) to fit the curves."), false);
    else
        FitAll();
    return true;
}

std::optional<TLabCurveSettings> TCurvesPage::Settings()
{
    TLabCurveSettings settings;
    const char separator = DecimalSeparator();
    const auto read = [&](QLineEdit* box, const QString& name, double& value) {
        box->setStyleSheet({});
        if (box->text().trimmed().isEmpty())
            return true;
        try {
            value = ParseNumber(box->text().toStdString(), separator);
            return true;
        } catch (const Exception&) {
            box->setStyleSheet("background: #ffe4e1; border: 1px solid #c0392b;");
            ShowMessage(FitMessage, tr("%1 is not a number.").arg(name), true);
            return false;
        }
    };
    double Ns = NotGiven;
    if (!read(BoxNs, "Ns", Ns) || !read(BoxG, "G", settings.G) || !read(BoxTc, "Tc", settings.Tc))
        return std::nullopt;
    if (!std::isnan(Ns)) {
        if (!(Ns >= 1 && Ns <= 100000) || Ns != std::floor(Ns)) {
            BoxNs->setStyleSheet("background: #ffe4e1; border: 1px solid #c0392b;");
            ShowMessage(FitMessage, tr("Ns must be a whole number of cells, 1 or more."), true);
            return std::nullopt;
        }
        settings.Ns = static_cast<int>(Ns);
    }
    if (!std::isnan(settings.G) && !(settings.G > 0 && settings.G <= MaximumIrradiance)) {
        BoxG->setStyleSheet("background: #ffe4e1; border: 1px solid #c0392b;");
        ShowMessage(FitMessage, tr("G must be above 0 and at most %1 W/m².").arg(MaximumIrradiance), true);
        return std::nullopt;
    }
    if (!std::isnan(settings.Tc) && !(settings.Tc > -273.15 && std::isfinite(settings.Tc))) {
        BoxTc->setStyleSheet("background: #ffe4e1; border: 1px solid #c0392b;");
        ShowMessage(FitMessage, tr("Tc must be above −273.15 °C."), true);
        return std::nullopt;
    }
    return settings;
}

void TCurvesPage::SettingsEdited()
{
    if (State->File.Curves.empty())
        return;
    const auto settings = Settings();
    if (!settings)
        return;
    {
        const QSignalBlocker block(Table);
        for (std::size_t k = 0; k < State->File.Curves.size(); ++k)
            FillRow(static_cast<int>(k));
    }
    if (settings->Ns > 0)
        FitAll();
}

bool TCurvesPage::FitAll()
{
    if (State->File.Curves.empty())
        return false;
    const auto settings = Settings();
    if (!settings)
        return false;
    if (settings->Ns <= 0) {
        ShowMessage(FitMessage, tr("Type the module's cells in series (Ns) to fit the curves."), true);
        return false;
    }
    StopFits();
    State->CurveFits.assign(State->File.Curves.size(), std::nullopt);
    FitsDone = 0;
    // The workers read their own copy: the page may open another file meanwhile.
    auto curves = std::make_shared<const std::vector<TCurveRecord>>(State->File.Curves);
    std::vector<std::size_t> indices(curves->size());
    std::iota(indices.begin(), indices.end(), std::size_t{0});
    const TLabCurveSettings s = *settings;
    Watcher = new QFutureWatcher<TCurveSetFit>(this);
    auto* watcher = Watcher;
    connect(watcher, &QFutureWatcher<TCurveSetFit>::resultReadyAt, this, [this, watcher](int index) {
        if (watcher != Watcher)
            return;
        State->CurveFits[static_cast<std::size_t>(index)] = watcher->resultAt(index);
        ++FitsDone;
        FitEnded(index);
    });
    connect(watcher, &QFutureWatcher<TCurveSetFit>::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (watcher != Watcher)
            return;
        Watcher = nullptr;
        const auto failed = static_cast<qulonglong>(std::count_if(
            State->CurveFits.begin(), State->CurveFits.end(), [](const auto& f) { return f && !f->Module; }));
        QString text = tr("%1 curves fitted").arg(static_cast<qulonglong>(FitsDone) - failed);
        if (failed > 0)
            text += tr("; %1 could not be fitted (the table says why)").arg(failed);
        ShowMessage(FitMessage, text + ".", failed > 0);
        Table->resizeColumnsToContents();
        ShowScatter();
        emit FitsFinished();
    });
    watcher->setFuture(QtConcurrent::mapped(indices, [curves, s](std::size_t k) {
        return FitLabCurve((*curves)[k], s);
    }));
    ShowMessage(FitMessage, tr("Fitting %1 curves…").arg(static_cast<qulonglong>(curves->size())), false);
    return true;
}

void TCurvesPage::StopFits()
{
    if (!Watcher)
        return;
    QFutureWatcher<TCurveSetFit>* watcher = Watcher;
    Watcher = nullptr;
    watcher->cancel();
    watcher->waitForFinished();
}

void TCurvesPage::FitEnded(int index)
{
    const QSignalBlocker block(Table);
    FillRow(index);
    if (index == Chosen)
        ChooseCurve(index);
    // The message counts on while the fits run, a few times a second at most.
    if (FitsDone % 64 == 0)
        ShowMessage(FitMessage,
                    tr("Fitted %1 of %2 curves…")
                        .arg(static_cast<qulonglong>(FitsDone))
                        .arg(static_cast<qulonglong>(State->File.Curves.size())),
                    false);
}

void TCurvesPage::FillRow(int index)
{
    const auto k = static_cast<std::size_t>(index);
    const TCurveRecord& curve = State->File.Curves[k];
    const auto item = [&](int column, const QString& text) {
        auto* cell = new QTableWidgetItem(text);
        if (column != CurveColumn && column != NoteColumn)
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Table->setItem(index, column, cell);
    };
    item(CurveColumn, Text(curve.Name));
    const auto& fit = State->CurveFits[k];
    item(GColumn, Shown(fit ? fit->G : curve.G));
    item(TcColumn, Shown(fit ? fit->Tc : curve.Tc));
    item(PointsColumn, QString::number(curve.Points.size()));
    for (std::size_t q = 0; q < FittedQuantityNames.size(); ++q)
        item(FirstFitted + static_cast<int>(q),
             fit && fit->Module ? Shown(FittedQuantity(*fit->Module, static_cast<TFittedQuantity>(q))) : QString());
    QString note;
    if (!curve.Problem.empty())
        note = Text(FailureText(curve.Problem));
    else if (fit && !fit->Failure.empty())
        note = Text(FailureText(fit->Failure));
    else if (fit && fit->Module && !fit->Module->Warnings.empty())
        note = Text(FailureText(fit->Module->Warnings.front().Message));
    item(NoteColumn, note);
    if (!note.isEmpty() && (!fit || !fit->Module))
        Table->item(index, NoteColumn)->setForeground(QColor(0xb0, 0x3a, 0x2e));
}

void TCurvesPage::ChooseCurve(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= State->File.Curves.size())
        return;
    Chosen = index;
    if (Table->currentRow() != index) {
        const QSignalBlocker block(Table);
        Table->selectRow(index);
    }
    const auto k = static_cast<std::size_t>(index);
    const TCurveRecord& curve = State->File.Curves[k];
    Chart->ShowMeasured(curve.Points);
    const auto& fit = State->CurveFits[k];
    if (!fit || !fit->Module) {
        Chart->ShowCurve({}, {}, {}, tr("fit"));
        return;
    }
    // The fitted model's curve over the measured voltages, and its marks.
    double low = 0, high = 0;
    for (const TIVPoint& p : curve.Points) {
        low = std::min(low, p.V);
        high = std::max(high, p.V);
    }
    const TDiodeParameters diode = fit->Module->Diode();
    constexpr int count = 201;
    std::vector<double> V(count), I(count);
    for (int j = 0; j < count; ++j)
        V[static_cast<std::size_t>(j)] = low + (high - low) * j / (count - 1);
    TCurveMarks marks;
    try {
        ExactCurve(diode, V, I);
        std::size_t best = 0;
        for (std::size_t j = 0; j < V.size(); ++j)
            if (V[j] * I[j] > V[best] * I[best])
                best = j;
        marks.Isc = TChartPoint{0, ExactCurrent(diode, 0)};
        if (V[best] * I[best] > 0)
            marks.Maximum = TChartPoint{V[best], I[best]};
    } catch (const Exception&) {
        Chart->ShowCurve({}, {}, {}, tr("fit"));
        return;
    }
    Chart->ShowCurve(V, I, marks, tr("fit: RMS %1 A").arg(Shown(fit->Module->ResidualRms)));
}

void TCurvesPage::ShowScatter()
{
    Scatter->removeAllSeries();
    // removeAxis hands the axis back to us: delete it, or every redraw leaks one.
    for (QAbstractAxis* axis : Scatter->axes()) {
        Scatter->removeAxis(axis);
        delete axis;
    }
    const auto quantity = static_cast<TFittedQuantity>(std::max(0, ScatterQuantity->currentIndex()));
    const bool againstG = ScatterAgainst->currentIndex() == 0;
    std::size_t left = 0;
    const auto points = FittedScatter(State->CurveFits, quantity, againstG, &left);
    auto* series = new QScatterSeries;
    series->setObjectName("ScatterSeries");
    series->setMarkerSize(6);
    series->setBorderColor(Qt::transparent);
    const bool logarithmic = quantity == TFittedQuantity::I0;
    double xlow = INFINITY, xhigh = -INFINITY, ylow = INFINITY, yhigh = -INFINITY;
    for (const TScatterPoint& p : points) {
        if (logarithmic && !(p.Y > 0))
            continue;
        series->append(p.X, p.Y);
        xlow = std::min(xlow, p.X);
        xhigh = std::max(xhigh, p.X);
        ylow = std::min(ylow, p.Y);
        yhigh = std::max(yhigh, p.Y);
    }
    Scatter->addSeries(series);
    auto* x = new QValueAxis;
    x->setTitleText(againstG ? tr("G [W/m²]") : tr("Tc [°C]"));
    const std::size_t q = static_cast<std::size_t>(quantity);
    const QString title = FittedQuantityUnits[q].empty()
                              ? Text(FittedQuantityNames[q])
                              : QString("%1 [%2]").arg(Text(FittedQuantityNames[q]), Text(FittedQuantityUnits[q]));
    QAbstractAxis* y;
    if (logarithmic) {
        auto* log = new QLogValueAxis;
        log->setLabelFormat("%.0e");
        if (std::isfinite(ylow))
            log->setRange(ylow / 2, yhigh * 2);
        y = log;
    } else {
        auto* linear = new QValueAxis;
        if (std::isfinite(ylow)) {
            const double pad = std::max((yhigh - ylow) * 0.08, std::abs(yhigh) * 1e-3 + 1e-300);
            linear->setRange(ylow - pad, yhigh + pad);
        }
        y = linear;
    }
    y->setTitleText(title);
    if (std::isfinite(xlow)) {
        const double pad = std::max((xhigh - xlow) * 0.05, 1.0);
        x->setRange(xlow - pad, xhigh + pad);
    }
    Scatter->addAxis(x, Qt::AlignBottom);
    Scatter->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    if (State->CurveFits.empty() || std::none_of(State->CurveFits.begin(), State->CurveFits.end(), [](const auto& f) { return f.has_value(); }))
        ScatterMessage->setText(tr("The fitted curves show here."));
    else if (left > 0)
        ScatterMessage->setText(tr("%1 fitted curves left out (no %2, or %3 not finite)")
                                    .arg(static_cast<qulonglong>(left))
                                    .arg(againstG ? "G" : "Tc", Text(FittedQuantityNames[q])));
    else
        ScatterMessage->clear();
}

TTranslateWindow* TCurvesPage::OpenTranslate()
{
    if (State->File.Curves.empty())
        return nullptr;
    const auto settings = Settings();
    if (!settings)
        return nullptr;
    if (!Translate)
        Translate = new TTranslateWindow(this);
    Translate->SetCurves(State->File.Curves, *settings);
    Translate->ChooseCurve(std::max(0, Chosen));
    Translate->show();
    Translate->raise();
    return Translate;
}

TModelFitWindow* TCurvesPage::OpenModelFit()
{
    if (State->File.Curves.empty())
        return nullptr;
    const auto settings = Settings();
    if (!settings)
        return nullptr;
    if (settings->Ns <= 0) {
        ShowMessage(FitMessage, tr("Type the module's cells in series (Ns) to fit its model."), true);
        return nullptr;
    }
    if (!ModelFit)
        ModelFit = new TModelFitWindow(ModelTarget, this);
    std::vector<TCurveRecord> curves;
    curves.reserve(State->File.Curves.size());
    for (const TCurveRecord& curve : State->File.Curves)
        curves.push_back(WithPageCondition(curve, *settings));
    ModelFit->SetCurves(std::move(curves), settings->Ns, Source);
    ModelFit->show();
    ModelFit->raise();
    return ModelFit;
}

void TCurvesPage::DecimalSeparatorChanged()
{
    const QSignalBlocker block(Table);
    for (std::size_t k = 0; k < State->File.Curves.size(); ++k)
        FillRow(static_cast<int>(k));
    if (Translate)
        Translate->DecimalSeparatorChanged();
}
