#include "lab/translate_window.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QSplitter>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "desktop/decimal_separator.h"
#include "lab/lab_chart.h"
#include "text/failure_text.h"
#include "text/json_text.h"
#include "text/number_text.h"

namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A figure for display: six significant digits with the user's separator.
QString Shown(double x)
{
    if (std::isnan(x))
        return QStringLiteral("—");
    QString text = QString::number(x, 'g', 7);
    if (DecimalSeparator() != '.')
        text.replace('.', QChar(DecimalSeparator()));
    return text;
}

QString ProcedureTitle(TTranslationProcedure procedure)
{
    switch (procedure) {
    case TTranslationProcedure::One: return TTranslateWindow::tr("Procedure 1");
    case TTranslationProcedure::Two2009: return TTranslateWindow::tr("Procedure 2 (2009: a)");
    case TTranslationProcedure::Two2021: return TTranslateWindow::tr("Procedure 2 (2021: B1, B2)");
    case TTranslationProcedure::Four: return TTranslateWindow::tr("Procedure 4");
    }
    return {};
}

QString CoefficientTitle(std::size_t k, TTranslationProcedure procedure)
{
    const bool relative = procedure == TTranslationProcedure::Two2009 || procedure == TTranslationProcedure::Two2021;
    switch (k) {
    case 0: return relative ? QStringLiteral("α (%/K)") : QStringLiteral("α (A/K)");
    case 1: return relative ? QStringLiteral("β (%/K)") : QStringLiteral("β (V/K)");
    case 2: return QStringLiteral("Rs (Ω)");
    case 3: return QStringLiteral("κ (Ω/K)");
    case 4: return QStringLiteral("a");
    case 5: return QStringLiteral("B1");
    case 6: return QStringLiteral("B2");
    case 7: return QStringLiteral("Ns");
    case 8: return QStringLiteral("ε (V)");
    }
    return {};
}

void ShowMessage(QLabel* label, const QString& text, bool error)
{
    label->setText(text);
    label->setStyleSheet(error ? "color: #b03a2e" : "");
}

}  // namespace

TTranslateWindow::TTranslateWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName("TranslateWindow");
    setWindowTitle(tr("Translate measured curves"));
    resize(1100, 700);

    auto* side = new QWidget(this);
    auto* sideLayout = new QVBoxLayout(side);
    auto* settings = new QGroupBox(tr("Procedure and target"), side);
    auto* form = new QFormLayout(settings);
    ProcedureChoice = new QComboBox(settings);
    ProcedureChoice->setObjectName("ProcedureChoice");
    for (TTranslationProcedure p : LabProcedures)
        ProcedureChoice->addItem(ProcedureTitle(p));
    form->addRow(tr("Procedure"), ProcedureChoice);
    TargetG = new QLineEdit("1000", settings);
    TargetG->setObjectName("TargetG");
    form->addRow(tr("To G (W/m²)"), TargetG);
    TargetTc = new QLineEdit("25", settings);
    TargetTc->setObjectName("TargetTc");
    form->addRow(tr("To Tc (°C)"), TargetTc);
    sideLayout->addWidget(settings);

    auto* coefficients = new QGroupBox(tr("Coefficients"), side);
    auto* grid = new QFormLayout(coefficients);
    for (std::size_t k = 0; k < Coefficients.size(); ++k) {
        Coefficients[k] = new QLineEdit(coefficients);
        Coefficients[k]->setObjectName("Coefficient" + Text(CoefficientKeys[k]));
        CoefficientLabels[k] = new QLabel(coefficients);
        grid->addRow(CoefficientLabels[k], Coefficients[k]);
        connect(Coefficients[k], &QLineEdit::textEdited, this, [this, k] {
            Coefficients[k]->setProperty("invalid", false);
            Coefficients[k]->setStyleSheet({});
        });
    }
    Coefficients[8]->setPlaceholderText(Shown(SiliconEpsilon));
    sideLayout->addWidget(coefficients);
    DetermineButton = new QPushButton(tr("Determine from these curves"), side);
    DetermineButton->setObjectName("DetermineButton");
    DetermineButton->setToolTip(tr("The coefficients the curves' conditions determine: α and β across temperature, "
                                   "a or B1, B2 and Rs across irradiance, κ across temperature"));
    auto* open = new QPushButton(tr("Open coefficients…"), side);
    open->setObjectName("OpenCoefficientsButton");
    open->setToolTip(tr("Coefficients written by oriselle-cli translate-coefficients"));
    auto* translate = new QPushButton(tr("Translate"), side);
    translate->setObjectName("TranslateNowButton");
    translate->setDefault(true);
    sideLayout->addWidget(DetermineButton);
    sideLayout->addWidget(open);
    sideLayout->addWidget(translate);
    Message = new QLabel(side);
    Message->setObjectName("TranslateMessage");
    Message->setWordWrap(true);
    Message->setTextFormat(Qt::PlainText);
    Message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sideLayout->addWidget(Message);
    sideLayout->addStretch();

    Chart = new TLabChart(TCurrentSign::Delivered, this);
    Chart->SetTitle(tr("Measured and translated"));
    Figures = new QLabel(this);
    Figures->setObjectName("TranslatedFigures");
    Figures->setTextFormat(Qt::RichText);
    Figures->setTextInteractionFlags(Qt::TextSelectableByMouse);

    Table = new QTableWidget(this);
    Table->setObjectName("TranslatedTable");
    Table->setColumnCount(6);
    Table->setHorizontalHeaderLabels(
        {tr("Curve"), tr("G (W/m²)"), tr("Tc (°C)"), tr("Pmax measured (W)"), tr("Pmax translated (W)"), tr("Note")});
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

    Agreement = new QLabel(this);
    Agreement->setObjectName("PmaxAgreement");
    Agreement->setWordWrap(true);
    PmaxChart = new QChart;
    PmaxChart->setTitle(tr("Translated maximum power per curve"));
    PmaxChart->legend()->hide();
    auto* pmaxView = new QChartView(PmaxChart, this);
    pmaxView->setObjectName("PmaxView");
    pmaxView->setRenderHint(QPainter::Antialiasing);
    pmaxView->setMinimumHeight(200);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(Chart, 3);
    leftLayout->addWidget(Figures);
    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(Table, 3);
    rightLayout->addWidget(Agreement);
    rightLayout->addWidget(pmaxView, 2);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(side);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setSizes({300, 430, 370});
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(splitter);

    connect(ProcedureChoice, &QComboBox::currentIndexChanged, this, &TTranslateWindow::ProcedureChanged);
    connect(DetermineButton, &QPushButton::clicked, this, &TTranslateWindow::DetermineFromCurves);
    connect(translate, &QPushButton::clicked, this, &TTranslateWindow::TranslateCurves);
    connect(open, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, tr("Open coefficients"), {},
                                                          tr("Coefficients (*.json);;All files (*)"));
        if (!path.isEmpty())
            LoadCoefficients(path);
    });
    ProcedureChanged();
}

void TTranslateWindow::SetCurves(std::vector<TCurveRecord> curves, TLabCurveSettings settings)
{
    Curves = std::move(curves);
    Settings = settings;
    Results.clear();
    Chosen = 0;
    ShowTable();
    ShowChosen();
    ShowAgreement();
    ShowMessage(Message,
                Curves.size() == 1 ? tr("One curve.") : tr("%1 curves.").arg(static_cast<qulonglong>(Curves.size())),
                false);
}

TTranslationProcedure TTranslateWindow::Procedure() const
{
    return LabProcedures[static_cast<std::size_t>(std::max(0, ProcedureChoice->currentIndex()))];
}

void TTranslateWindow::SetProcedure(TTranslationProcedure procedure)
{
    const auto at = std::find(LabProcedures.begin(), LabProcedures.end(), procedure);
    ProcedureChoice->setCurrentIndex(static_cast<int>(at - LabProcedures.begin()));
}

void TTranslateWindow::ProcedureChanged()
{
    // Only the procedure's own coefficients can be typed.
    const TTranslationProcedure procedure = Procedure();
    const auto needed = NeededCoefficients(procedure);
    for (std::size_t k = 0; k < Coefficients.size(); ++k) {
        const bool used = std::find(needed.begin(), needed.end(), CoefficientKeys[k]) != needed.end();
        Coefficients[k]->setEnabled(used);
        CoefficientLabels[k]->setEnabled(used);
        CoefficientLabels[k]->setText(CoefficientTitle(k, procedure));
    }
    // Procedure 4 has no determination here.
    DetermineButton->setEnabled(procedure != TTranslationProcedure::Four);
}

void TTranslateWindow::MarkBox(QLineEdit* box)
{
    box->setProperty("invalid", true);
    box->setStyleSheet("background: #ffe4e1; border: 1px solid #c0392b;");
}

bool TTranslateWindow::TranslateCurves()
{
    const char separator = DecimalSeparator();
    TOperatingCondition to{};
    for (auto [box, value, name] : {std::tuple{TargetG, &to.G, "G"}, std::tuple{TargetTc, &to.Tc, "Tc"}}) {
        try {
            *value = ParseNumber(box->text().toStdString(), separator);
        } catch (const Exception&) {
            MarkBox(box);
            ShowMessage(Message, tr("The target %1 is not a number.").arg(name), true);
            return false;
        }
    }
    if (!(to.G <= MaximumIrradiance)) {
        MarkBox(TargetG);
        ShowMessage(Message, tr("The target G must be at most %1 W/m².").arg(MaximumIrradiance), true);
        return false;
    }
    std::array<std::string, 9> texts;
    for (std::size_t k = 0; k < texts.size(); ++k)
        if (Coefficients[k]->isEnabled())
            texts[k] = Coefficients[k]->text().toStdString();
    try {
        const TTranslationCoefficients coefficients = CoefficientsOfTexts(texts, separator);
        Results = TranslateLabCurves(Curves, Settings, to, Procedure(), coefficients);
    } catch (const ETranslationError& e) {
        for (std::size_t k = 0; k < Coefficients.size(); ++k)
            if (e.Name == CoefficientKeys[k])
                MarkBox(Coefficients[k]);
        if (e.Problem == TTranslationProblem::BadCondition)
            MarkBox(e.Name == "Tc" ? TargetTc : TargetG);
        QString why = Text(FailureText(e.what()));
        if (e.Problem == TTranslationProblem::BadCondition)
            why = tr("The target: %1").arg(why);
        ShowMessage(Message, why, true);
        return false;
    }
    const auto failed = static_cast<qulonglong>(
        std::count_if(Results.begin(), Results.end(), [](const TLabTranslated& t) { return !t.Failure.empty(); }));
    if (failed == 0)
        ShowMessage(Message, tr("Translated to %1 W/m², %2 °C.").arg(Shown(to.G), Shown(to.Tc)), false);
    else
        ShowMessage(Message,
                    tr("%1 of %2 curves could not be translated; the table says why.")
                        .arg(failed)
                        .arg(static_cast<qulonglong>(Results.size())),
                    true);
    ShowTable();
    ShowChosen();
    ShowAgreement();
    return failed < Results.size();
}

bool TTranslateWindow::DetermineFromCurves()
{
    const TTranslationProcedure procedure = Procedure();
    TCoefficientDetermination d;
    try {
        d = DetermineLabCoefficients(Curves, Settings, procedure);
    } catch (const ETranslationError& e) {
        ShowMessage(Message, tr("No coefficient could be determined: %1").arg(Text(FailureText(e.what()))), true);
        return false;
    }
    const auto texts = CoefficientTexts(d.Coefficients, procedure, DecimalSeparator());
    for (std::size_t k = 0; k < texts.size(); ++k)
        if (Coefficients[k]->isEnabled() && !texts[k].empty())
            Coefficients[k]->setText(Text(texts[k]));
    QStringList lines;
    for (const TCoefficientEstimate& e : d.Estimates) {
        if (std::isnan(e.Value))
            lines << tr("%1: not determined: %2").arg(Text(e.Name), Text(FailureText(e.Reason)));
        else
            lines << tr("%1: %2 (%3 %4, %5 curves)")
                         .arg(Text(e.Name), Shown(e.Value), Text(e.SpreadKind), Shown(e.Spread))
                         .arg(e.Curves);
    }
    ShowMessage(Message, lines.join('\n'), false);
    return true;
}

bool TTranslateWindow::LoadCoefficients(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMessage(Message, tr("Cannot read %1: %2").arg(path, file.errorString()), true);
        return false;
    }
    const QByteArray content = file.read(std::int64_t{1} << 20);
    const std::string what = "the coefficients '" + path.toStdString() + "'";
    try {
        const TTranslationCoefficients k =
            CoefficientsOfJson(ParseJson(std::string(content.constData(), static_cast<std::size_t>(content.size())), what), what);
        // The document's α and β say whether they are relative.
        const auto procedure = Procedure();
        const auto texts = CoefficientTexts(k, procedure, DecimalSeparator());
        for (std::size_t k2 = 0; k2 < texts.size(); ++k2)
            if (!texts[k2].empty())
                Coefficients[k2]->setText(Text(texts[k2]));
    } catch (const Exception& e) {
        ShowMessage(Message, Text(FailureText(e.what())), true);
        return false;
    }
    ShowMessage(Message, tr("Coefficients read from %1.").arg(path), false);
    return true;
}

void TTranslateWindow::ChooseCurve(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= Curves.size())
        return;
    Chosen = index;
    if (Table->currentRow() != index)
        Table->selectRow(index);
    ShowChosen();
}

void TTranslateWindow::ShowChosen()
{
    const auto k = static_cast<std::size_t>(Chosen);
    if (k >= Results.size() || !Results[k].Failure.empty() || !Results[k].Figures) {
        // The measured curve alone, where it can be drawn.
        std::vector<TFamilyCurve> family;
        if (k < Curves.size()) {
            TFamilyCurve measured{tr("measured"), {}, {}};
            for (const TIVPoint& p : Curves[k].Points) {
                measured.V.push_back(p.V);
                measured.I.push_back(-p.I);
            }
            family.push_back(std::move(measured));
        }
        Chart->ShowCurve({}, {}, {}, tr("translated"));
        Chart->ShowFamily(family);
        Figures->setText(k < Results.size() ? Text(FailureText(Results[k].Failure)).toHtmlEscaped() : QString());
        return;
    }
    const TLabTranslated& t = Results[k];
    const auto condition = [](const TOperatingCondition& c) {
        return tr("%1 W/m², %2 °C").arg(Shown(c.G), Shown(c.Tc));
    };
    TFamilyCurve measured{tr("measured at %1").arg(condition(t.Measured.Condition)), {}, {}};
    for (const TCurvePoint& p : t.Measured.Points) {
        measured.V.push_back(p.V);
        measured.I.push_back(p.I);
    }
    std::vector<double> V, I;
    for (const TCurvePoint& p : t.Translated.Points) {
        V.push_back(p.V);
        I.push_back(p.I);
    }
    TCurveMarks marks;
    if (std::isfinite(t.Figures->Isc))
        marks.Isc = TChartPoint{0, t.Figures->Isc};
    if (std::isfinite(t.Figures->Voc))
        marks.Voc = TChartPoint{t.Figures->Voc, 0};
    if (std::isfinite(t.Figures->Pmax))
        marks.Maximum = TChartPoint{t.Figures->Vmp, t.Figures->Imp};
    Chart->ShowFamily({measured});
    Chart->ShowCurve(V, I, marks, tr("translated to %1").arg(condition(t.Translated.Condition)));

    // The figures before and after, side by side.
    const TCurveFigures& m = *t.MeasuredFigures;
    const TCurveFigures& f = *t.Figures;
    QString html = "<table cellspacing=\"6\"><tr><th></th><th>" + tr("measured") + "</th><th>" + tr("translated") +
                   "</th></tr>";
    const std::pair<const char*, double TCurveFigures::*> rows[] = {{"Isc [A]", &TCurveFigures::Isc},
                                                                     {"Voc [V]", &TCurveFigures::Voc},
                                                                     {"Pmax [W]", &TCurveFigures::Pmax},
                                                                     {"Vmp [V]", &TCurveFigures::Vmp},
                                                                     {"Imp [A]", &TCurveFigures::Imp}};
    for (const auto& [name, field] : rows)
        html += QString("<tr><td>%1</td><td align=\"right\">%2</td><td align=\"right\">%3</td></tr>")
                    .arg(name, Shown(m.*field), Shown(f.*field));
    html += "</table>";
    Figures->setText(html);
}

void TTranslateWindow::ShowTable()
{
    const QSignalBlocker block(Table);
    Table->setRowCount(static_cast<int>(Curves.size()));
    for (std::size_t k = 0; k < Curves.size(); ++k) {
        const TCurveRecord curve = WithPageCondition(Curves[k], Settings);
        const auto row = static_cast<int>(k);
        const auto item = [&](int column, const QString& text) {
            Table->setItem(row, column, new QTableWidgetItem(text));
        };
        item(0, Text(curve.Name));
        item(1, Shown(curve.G));
        item(2, Shown(curve.Tc));
        const bool done = k < Results.size();
        item(3, done && Results[k].MeasuredFigures ? Shown(Results[k].MeasuredFigures->Pmax) : QString());
        item(4, done && Results[k].Figures ? Shown(Results[k].Figures->Pmax) : QString());
        item(5, done ? Text(FailureText(Results[k].Failure)) : QString());
    }
    Table->resizeColumnsToContents();
    if (!Curves.empty())
        Table->selectRow(std::min(Chosen, static_cast<int>(Curves.size()) - 1));
}

void TTranslateWindow::ShowAgreement()
{
    PmaxChart->removeAllSeries();
    // removeAxis hands the axis back to us: delete it, or every redraw leaks one.
    for (QAbstractAxis* axis : PmaxChart->axes()) {
        PmaxChart->removeAxis(axis);
        delete axis;
    }
    const TPmaxAgreement a = PmaxAgreement(Results);
    if (Results.empty()) {
        Agreement->clear();
        return;
    }
    if (a.Curves >= 2)
        Agreement->setText(tr("Translated Pmax over %1 curves: mean %2 W, spread %3 % (relative standard deviation). "
                              "Good coefficients make them agree.")
                               .arg(static_cast<qulonglong>(a.Curves))
                               .arg(Shown(a.Mean), Shown(a.Spread)));
    else
        Agreement->setText(tr("One curve translated: a set of curves shows whether the coefficients agree."));

    auto* points = new QScatterSeries;
    points->setObjectName("PmaxSeries");
    points->setMarkerSize(8);
    double low = INFINITY, high = -INFINITY;
    for (std::size_t k = 0; k < Results.size(); ++k)
        if (Results[k].Figures && std::isfinite(Results[k].Figures->Pmax)) {
            points->append(static_cast<double>(k + 1), Results[k].Figures->Pmax);
            low = std::min(low, Results[k].Figures->Pmax);
            high = std::max(high, Results[k].Figures->Pmax);
        }
    PmaxChart->addSeries(points);
    auto* x = new QValueAxis;
    x->setTitleText(tr("Curve"));
    x->setLabelFormat("%d");
    x->setRange(0, static_cast<double>(Results.size()) + 1);
    auto* y = new QValueAxis;
    y->setTitleText(tr("Pmax at the target [W]"));
    if (std::isfinite(low)) {
        const double pad = std::max((high - low) * 0.1, std::abs(high) * 1e-3);
        y->setRange(low - pad, high + pad);
    }
    PmaxChart->addAxis(x, Qt::AlignBottom);
    PmaxChart->addAxis(y, Qt::AlignLeft);
    points->attachAxis(x);
    points->attachAxis(y);
    if (a.Curves >= 2) {
        auto* mean = new QLineSeries;
        mean->setObjectName("PmaxMean");
        mean->append(0, a.Mean);
        mean->append(static_cast<double>(Results.size()) + 1, a.Mean);
        PmaxChart->addSeries(mean);
        mean->attachAxis(x);
        mean->attachAxis(y);
    }
}

void TTranslateWindow::DecimalSeparatorChanged()
{
    ShowTable();
    ShowChosen();
    ShowAgreement();
}
