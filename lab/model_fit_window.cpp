#include "lab/model_fit_window.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QSplitter>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

#include "desktop/decimal_separator.h"
#include "text/failure_text.h"

namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString Shown(double x, int digits = 7)
{
    if (std::isnan(x))
        return QStringLiteral("—");
    if (std::isinf(x))
        return QStringLiteral("∞");
    QString text = QString::number(x, 'g', digits);
    if (DecimalSeparator() != '.')
        text.replace('.', QChar(DecimalSeparator()));
    return text;
}

QChartView* ErrorView(QWidget* parent, const char* name, QChart* chart)
{
    chart->legend()->hide();
    auto* view = new QChartView(chart, parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(180);
    return view;
}

// The model's Pmax error (%) of every fitted curve against G or Tc, with
// the zero line.
void ShowErrorsOn(QChart* chart, const std::vector<TCurveModelError>& errors, bool againstG)
{
    chart->removeAllSeries();
    // removeAxis hands the axis back to us: delete it, or every redraw leaks one.
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    auto* series = new QScatterSeries;
    series->setObjectName("PmaxErrorSeries");
    series->setMarkerSize(6);
    series->setBorderColor(Qt::transparent);
    double xlow = INFINITY, xhigh = -INFINITY, ylow = 0, yhigh = 0;
    for (const TCurveModelError& e : errors) {
        const double x = againstG ? e.G : e.Tc;
        if (!std::isfinite(x) || !std::isfinite(e.Pmax))
            continue;
        series->append(x, e.Pmax);
        xlow = std::min(xlow, x);
        xhigh = std::max(xhigh, x);
        ylow = std::min(ylow, e.Pmax);
        yhigh = std::max(yhigh, e.Pmax);
    }
    chart->addSeries(series);
    auto* x = new QValueAxis;
    x->setTitleText(againstG ? TModelFitWindow::tr("G [W/m²]") : TModelFitWindow::tr("Tc [°C]"));
    if (std::isfinite(xlow)) {
        const double pad = std::max((xhigh - xlow) * 0.05, 1.0);
        x->setRange(xlow - pad, xhigh + pad);
    }
    auto* y = new QValueAxis;
    y->setTitleText(TModelFitWindow::tr("Pmax error [%]"));
    const double pad = std::max((yhigh - ylow) * 0.1, 0.05);
    y->setRange(ylow - pad, yhigh + pad);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    if (std::isfinite(xlow)) {
        auto* zero = new QLineSeries;
        zero->append(x->min(), 0);
        zero->append(x->max(), 0);
        zero->setPen(QPen(Qt::gray, 1, Qt::DashLine));
        chart->addSeries(zero);
        zero->attachAxis(x);
        zero->attachAxis(y);
    }
}

QString ErrorLine(const QString& name, const TFigureError& e)
{
    if (e.Curves == 0)
        return TModelFitWindow::tr("%1: no curve has it").arg(name);
    return TModelFitWindow::tr("%1: RMS %2 %, bias %3 % (%4 curves)")
        .arg(name, Shown(e.Rms, 3), Shown(e.Bias, 3))
        .arg(e.Curves);
}

}  // namespace

TModelFitWindow::TModelFitWindow(std::function<void(const TModuleParameters&, const QString&)> use, QWidget* parent)
    : QDialog(parent), Use(std::move(use))
{
    setObjectName("ModelFitWindow");
    setWindowTitle(tr("Model from curves"));
    resize(1000, 680);

    auto* top = new QHBoxLayout;
    FormChoice = new QComboBox(this);
    FormChoice->setObjectName("ModelForm");
    FormChoice->addItems({tr("De Soto (CEC)"), tr("PVsyst")});
    FitButton = new QPushButton(tr("Fit"), this);
    FitButton->setObjectName("ModelFitButton");
    FitButton->setToolTip(tr("Fit the module's reference parameters to every curve's points at once"));
    UseButton = new QPushButton(tr("Put on the module page"), this);
    UseButton->setObjectName("UseModelButton");
    UseButton->setEnabled(false);
    top->addWidget(new QLabel(tr("Form"), this));
    top->addWidget(FormChoice);
    top->addWidget(FitButton);
    top->addStretch();
    top->addWidget(UseButton);

    Message = new QLabel(this);
    Message->setObjectName("ModelMessage");
    Message->setWordWrap(true);
    Message->setTextFormat(Qt::PlainText);
    Message->setTextInteractionFlags(Qt::TextSelectableByMouse);

    Parameters = new QTableWidget(this);
    Parameters->setObjectName("ModelParameters");
    Parameters->setColumnCount(4);
    Parameters->setHorizontalHeaderLabels({tr("Parameter"), tr("Value"), tr("Standard error"), tr("Note")});
    Parameters->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Parameters->verticalHeader()->hide();
    Parameters->verticalHeader()->setDefaultSectionSize(Parameters->fontMetrics().height() + 6);
    Parameters->horizontalHeader()->setStretchLastSection(true);
    Errors = new QLabel(this);
    Errors->setObjectName("ModelErrors");
    Errors->setWordWrap(true);
    Errors->setTextFormat(Qt::PlainText);
    Errors->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(Parameters, 1);
    leftLayout->addWidget(Errors);
    ByG = new QChart;
    ByG->setTitle(tr("Model's Pmax error against irradiance"));
    ByTc = new QChart;
    ByTc->setTitle(tr("Model's Pmax error against cell temperature"));
    auto* right = new QSplitter(Qt::Vertical, this);
    right->addWidget(ErrorView(this, "ModelErrorByG", ByG));
    right->addWidget(ErrorView(this, "ModelErrorByTc", ByTc));
    auto* splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setSizes({480, 520});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Message);
    layout->addWidget(splitter, 1);

    connect(FitButton, &QPushButton::clicked, this, &TModelFitWindow::FitModelNow);
    connect(UseButton, &QPushButton::clicked, this, &TModelFitWindow::UseModel);
    connect(FormChoice, &QComboBox::currentIndexChanged, this, [this] {
        // Another form: the fit shown is not of it.
        Stop();
        Fitted.reset();
        ShowResult();
    });
}

TModelFitWindow::~TModelFitWindow() { Stop(); }

void TModelFitWindow::SetCurves(std::vector<TCurveRecord> curves, int cells, const QString& source)
{
    Stop();
    Curves = std::move(curves);
    Ns = cells;
    Source = source;
    Fitted.reset();
    ShowResult();
    Message->setText(tr("%1 curves of %2, %3 cells in series: press Fit.")
                         .arg(static_cast<qulonglong>(Curves.size()))
                         .arg(Source)
                         .arg(Ns));
}

void TModelFitWindow::SetForm(TModelForm form) { FormChoice->setCurrentIndex(form == TModelForm::Pvsyst ? 1 : 0); }

void TModelFitWindow::Stop()
{
    if (!Watcher)
        return;
    auto* watcher = Watcher;
    Watcher = nullptr;
    StopFlag->store(true);
    watcher->waitForFinished();
    FitButton->setEnabled(true);
}

bool TModelFitWindow::FitModelNow()
{
    if (Watcher || Curves.empty())
        return false;
    TModelFitOptions options;
    options.Form = FormChoice->currentIndex() == 1 ? TModelForm::Pvsyst : TModelForm::DeSoto;
    options.Ns = Ns;
    StopFlag = std::make_shared<std::atomic<bool>>(false);
    options.Stop = StopFlag.get();
    Fitted.reset();
    ShowResult();
    auto* watcher = Watcher = new QFutureWatcher<TModelFitOutcome>(this);
    connect(watcher, &QFutureWatcher<TModelFitOutcome>::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (watcher != Watcher)
            return;  // stopped: its outcome is not shown
        Watcher = nullptr;
        FitButton->setEnabled(true);
        const TModelFitOutcome outcome = watcher->result();
        if (outcome.Result)
            Fitted = outcome.Result;
        else
            Message->setText(tr("The model could not be fitted: %1").arg(Text(FailureText(outcome.Failure))));
        ShowResult();
        emit ModelFitFinished(Fitted.has_value());
    });
    // The worker keeps what it reads alive: the window may take other curves meanwhile.
    auto curves = std::make_shared<const std::vector<TCurveRecord>>(Curves);
    auto stop = StopFlag;
    watcher->setFuture(QtConcurrent::run([curves, options, stop] {
        TModelFitOutcome outcome;
        try {
            outcome.Result = FitModel(*curves, options);
        } catch (const EFitStopped&) {
            outcome.Stopped = true;
        } catch (const Exception& e) {
            outcome.Failure = e.what();
        }
        return outcome;
    }));
    FitButton->setEnabled(false);
    Message->setText(tr("Fitting the %1 form to %2 curves…")
                         .arg(FormChoice->currentText())
                         .arg(static_cast<qulonglong>(Curves.size())));
    return true;
}

void TModelFitWindow::ShowResult()
{
    UseButton->setEnabled(Fitted.has_value());
    if (!Fitted) {
        Parameters->setRowCount(0);
        Errors->clear();
        ShowErrorsOn(ByG, {}, true);
        ShowErrorsOn(ByTc, {}, false);
        return;
    }
    const TModelFitResult& r = *Fitted;
    Parameters->setRowCount(static_cast<int>(r.Parameters.size()));
    for (std::size_t k = 0; k < r.Parameters.size(); ++k) {
        const TModelParameter& p = r.Parameters[k];
        const auto row = static_cast<int>(k);
        const QString unit = p.Unit.empty() ? QString() : " " + Text(p.Unit);
        Parameters->setItem(row, 0, new QTableWidgetItem(Text(p.Name)));
        Parameters->setItem(row, 1, new QTableWidgetItem(Shown(p.Value) + unit));
        Parameters->setItem(row, 2, new QTableWidgetItem(p.Held ? tr("held") : Shown(p.StandardError, 3) + unit));
        Parameters->setItem(row, 3, new QTableWidgetItem(Text(p.Why)));
    }
    Parameters->resizeColumnsToContents();
    QStringList lines{ErrorLine(tr("Pmax"), r.Errors.Overall.Pmax), ErrorLine(tr("Voc"), r.Errors.Overall.Voc),
                      ErrorLine(tr("Isc"), r.Errors.Overall.Isc)};
    Errors->setText(tr("The model against the measured curves:") + "\n" + lines.join('\n'));
    QString text = tr("Fitted to %1 curves (%2 points) in %3 iterations; residual RMS %4 % of Isc.")
                       .arg(r.Curves)
                       .arg(r.Points)
                       .arg(r.Iterations)
                       .arg(Shown(100 * r.ResidualRms, 3));
    if (!r.Excluded.empty()) {
        text += " " + tr("%1 curves left out:").arg(static_cast<qulonglong>(r.Excluded.size()));
        const std::size_t shown = std::min<std::size_t>(r.Excluded.size(), 3);
        for (std::size_t k = 0; k < shown; ++k)
            text += " " + Text(r.Excluded[k].Name) + ": " + Text(FailureText(r.Excluded[k].Reason)) + ";";
        if (r.Excluded.size() > shown)
            text += " …";
    }
    Message->setText(text);
    ShowErrorsOn(ByG, r.CurveErrors, true);
    ShowErrorsOn(ByTc, r.CurveErrors, false);
}

bool TModelFitWindow::UseModel()
{
    if (!Fitted || !Use)
        return false;
    Use(Fitted->Module, tr("The %1 model fitted to %2 curves of %3.")
                            .arg(FormChoice->currentText())
                            .arg(Fitted->Curves)
                            .arg(Source));
    return true;
}
