#include "lab/module_page.h"

#include <QChart>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "desktop/decimal_separator.h"
#include "lab/chart_view.h"
#include "lab/datasheet_form.h"
#include "text/decimal_forms.h"
#include "text/safe_text.h"
#include "text/failure_text.h"

namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The slider works in whole units; the box beside it holds decimals.
QSlider* ConditionSlider(QWidget* parent, const char* name, double low, double high, double value)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(static_cast<int>(low), static_cast<int>(high));
    slider->setValue(static_cast<int>(value));
    return slider;
}

QDoubleSpinBox* ConditionBox(QWidget* parent, const char* name, double low, double high, double value,
                             const QString& unit)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(low, high);
    box->setDecimals(1);
    box->setSuffix(" " + unit);
    box->setValue(value);
    box->setKeyboardTracking(true);
    return box;
}

}  // namespace

TModulePage::TModulePage(QWidget* parent) : TLabPage(parent)
{
    auto* side = new QWidget(this);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->addWidget(BuildParameters());
    auto* fromDatasheet = new QPushButton(tr("From datasheet…"), side);
    fromDatasheet->setObjectName("FromDatasheetButton");
    fromDatasheet->setToolTip(tr("Fit the module's parameters to its datasheet values"));
    connect(fromDatasheet, &QPushButton::clicked, this, &TModulePage::OpenDatasheetForm);
    sideLayout->addWidget(fromDatasheet);
    auto* openPan = new QPushButton(tr("Open .PAN…"), side);
    openPan->setObjectName("OpenPanButton");
    openPan->setToolTip(tr("Show a module maker's PVsyst module file on the PVsyst model"));
    connect(openPan, &QPushButton::clicked, this, &TModulePage::OpenPanFile);
    sideLayout->addWidget(openPan);
    PanLabel = new QLabel(side);
    PanLabel->setObjectName("PanModule");
    PanLabel->setTextFormat(Qt::PlainText);
    PanLabel->setWordWrap(true);
    PanLabel->hide();
    sideLayout->addWidget(PanLabel);
    DatasheetWarning = new QLabel(side);
    DatasheetWarning->setObjectName("DatasheetWarning");
    DatasheetWarning->setTextFormat(Qt::PlainText);
    DatasheetWarning->setWordWrap(true);
    DatasheetWarning->setProperty("role", "message");
    DatasheetWarning->hide();
    sideLayout->addWidget(DatasheetWarning);
    sideLayout->addWidget(BuildCondition());
    sideLayout->addWidget(BuildFigures());
    Message = new QLabel(side);
    Message->setObjectName("ModuleMessage");
    Message->setWordWrap(true);
    sideLayout->addWidget(Message);
    sideLayout->addStretch();

    BuildChart();
    auto* splitter = new QSplitter(this);
    splitter->addWidget(side);
    splitter->addWidget(ChartView);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(splitter);
    setFocusProxy(Boxes[0]);
    Recalculate();
}

QWidget* TModulePage::BuildParameters()
{
    auto* group = new QGroupBox(tr("Module at 1000 W/m², 25 °C"), this);
    auto* form = new QFormLayout(group);
    const std::array<QString, ModuleBoxKeys.size()> labels{
        tr("IL_ref (A)"),        tr("I0_ref (A)"), tr("Rs (Ω)"), tr("Rsh_ref (Ω)"), tr("a_ref (V)"),
        tr("alpha_sc (A/K)"),    tr("Adjust (%)"), tr("Ns"),     tr("Np"),          tr("Area (m²)")};
    for (std::size_t i = 0; i < Boxes.size(); ++i) {
        // The start texts in the user's decimal separator, so that they
        // read as numbers before anything is typed.
        Boxes[i] = new QLineEdit(Text(WithDecimalSeparator(ModuleStartTexts[i], DecimalSeparator())), group);
        Boxes[i]->setObjectName("ModuleBox" + Text(ModuleBoxKeys[i]));
        connect(Boxes[i], &QLineEdit::textChanged, this, [this] {
            if (Filling)
                return;
            // An edit makes the module another than the one fitted, and the
            // boxes' module the one shown again.
            if (DatasheetWarning)
                DatasheetWarning->hide();
            Pan.reset();
            if (PanLabel)
                PanLabel->hide();
            Recalculate();
        });
        form->addRow(labels[i], Boxes[i]);
    }
    MaterialChoice = new QComboBox(group);
    MaterialChoice->setObjectName("MaterialChoice");
    for (const TMaterial& material : Materials)
        MaterialChoice->addItem(Text(material.Name));
    connect(MaterialChoice, &QComboBox::currentIndexChanged, this, [this] {
        if (Filling)
            return;
        if (DatasheetWarning)
            DatasheetWarning->hide();
        Recalculate();
    });
    form->addRow(tr("Material"), MaterialChoice);
    return group;
}

QWidget* TModulePage::BuildCondition()
{
    auto* group = new QGroupBox(tr("Condition"), this);
    auto* form = new QFormLayout(group);
    const auto pair = [&](QSlider*& slider, QDoubleSpinBox*& box, const char* sliderName, const char* boxName,
                          double low, double high, double value, const QString& unit, const QString& label) {
        slider = ConditionSlider(group, sliderName, low, high, value);
        box = ConditionBox(group, boxName, low, high, value, unit);
        auto* row = new QHBoxLayout;
        row->addWidget(slider, 1);
        row->addWidget(box);
        form->addRow(label, row);
        QSlider* s = slider;
        QDoubleSpinBox* b = box;
        connect(s, &QSlider::valueChanged, this, [this, b](int position) {
            if (Syncing)
                return;
            Syncing = true;
            b->setValue(position);
            Syncing = false;
            Recalculate();
        });
        connect(b, &QDoubleSpinBox::valueChanged, this, [this, s](double typed) {
            if (Syncing)
                return;
            Syncing = true;
            s->setValue(static_cast<int>(std::lround(typed)));
            Syncing = false;
            Recalculate();
        });
    };
    pair(IrradianceSlider, IrradianceBox, "IrradianceSlider", "IrradianceBox", MinIrradiance, MaxIrradiance,
         ReferenceIrradiance, "W/m²", tr("G"));
    pair(TemperatureSlider, TemperatureBox, "TemperatureSlider", "TemperatureBox", MinCellTemperature,
         MaxCellTemperature, ReferenceCellTemperature, "°C", tr("Tc"));
    FamilyChoice = new QComboBox(group);
    FamilyChoice->setObjectName("FamilyChoice");
    FamilyChoice->addItem(tr("None"));
    FamilyChoice->addItem(tr("Irradiances 200–1200 W/m²"));
    FamilyChoice->addItem(tr("Temperatures −25–75 °C"));
    connect(FamilyChoice, &QComboBox::currentIndexChanged, this, [this] { Recalculate(); });
    form->addRow(tr("Family"), FamilyChoice);
    return group;
}

QWidget* TModulePage::BuildFigures()
{
    auto* group = new QGroupBox(tr("Figures at the condition"), this);
    auto* form = new QFormLayout(group);
    for (std::size_t i = 0; i < FigureLabels.size(); ++i) {
        FigureLabels[i] = new QLabel(group);
        FigureLabels[i]->setObjectName("ModuleFigure" + Text(ModuleFigureNames[i]));
        FigureLabels[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(Text(ModuleFigureNames[i]), FigureLabels[i]);
    }
    return group;
}

void TModulePage::BuildChart()
{
    auto* chart = new QChart;
    IvSeries = new QLineSeries(chart);
    IvSeries->setObjectName("ModuleIvSeries");
    chart->addSeries(IvSeries);
    VoltageAxis = new QValueAxis(chart);
    VoltageAxis->setObjectName("ModuleVoltageAxis");
    VoltageAxis->setTitleText(tr("V (V)"));
    CurrentAxis = new QValueAxis(chart);
    CurrentAxis->setObjectName("ModuleCurrentAxis");
    CurrentAxis->setTitleText(tr("I (A)"));
    chart->addAxis(VoltageAxis, Qt::AlignBottom);
    chart->addAxis(CurrentAxis, Qt::AlignLeft);
    IvSeries->attachAxis(VoltageAxis);
    IvSeries->attachAxis(CurrentAxis);
    chart->legend()->setAlignment(Qt::AlignBottom);
    ChartView = new TLabChartView(chart, this);
    ChartView->setObjectName("ModuleChartView");
}

TOperatingCondition TModulePage::Condition() const { return {IrradianceBox->value(), TemperatureBox->value()}; }

void TModulePage::Recalculate()
{
    // Called by the boxes while the page is still being built.
    if (!IvSeries || !FamilyChoice || !MaterialChoice)
        return;
    const char separator = DecimalSeparator();
    try {
        const TModuleParameters module = BoxModule();
        const TOperatingCondition condition = Condition();
        const TModuleFigures figures = ModuleFigures(module, condition);
        const TModuleCurve current = ModuleCurveAt(module, condition);
        std::vector<TModuleCurve> family;
        for (const TOperatingCondition& c :
             FamilyConditions(static_cast<TFamily>(FamilyChoice->currentIndex()), condition))
            family.push_back(ModuleCurveAt(module, c));
        Figures = figures;
        const std::array<std::string, 9> figureTexts = FormatModuleFigures(figures, separator);
        for (std::size_t i = 0; i < FigureLabels.size(); ++i)
            FigureLabels[i]->setText(QString::fromStdString(figureTexts[i]));
        ShowCurves(family, current);
        Message->clear();
    } catch (const std::exception& failure) {
        // The last good curve and figures stay; the message says what is wrong.
        Message->setText(QString::fromStdString(FailureText(failure.what())));
    }
}

TModuleParameters TModulePage::BoxModule() const
{
    if (Pan)
        return Pan->Description.Parameters;
    std::array<std::string, ModuleBoxKeys.size()> texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = Boxes[i]->text().toStdString();
    return ModuleFromBoxes(texts, MaterialChoice->currentText().toStdString(), DecimalSeparator());
}

void TModulePage::ShowCurves(const std::vector<TModuleCurve>& family, const TModuleCurve& current)
{
    QChart* chart = IvSeries->chart();
    for (QLineSeries* series : FamilySeries) {
        chart->removeSeries(series);
        delete series;
    }
    FamilySeries.clear();
    double maxV = 0, maxI = 0, minI = 0;
    const auto points = [&](const TModuleCurve& curve) {
        QList<QPointF> list;
        list.reserve(static_cast<qsizetype>(curve.V.size()));
        for (std::size_t i = 0; i < curve.V.size(); ++i) {
            list.append({curve.V[i], curve.I[i]});
            maxV = std::max(maxV, curve.V[i]);
            maxI = std::max(maxI, curve.I[i]);
            minI = std::min(minI, curve.I[i]);
        }
        return list;
    };
    for (std::size_t k = 0; k < family.size(); ++k) {
        auto* series = new QLineSeries(chart);
        series->setObjectName(QStringLiteral("FamilySeries%1").arg(k));
        const TOperatingCondition& c = family[k].Condition;
        series->setName(FamilyChoice->currentIndex() == static_cast<int>(TFamily::Irradiance)
                            ? tr("%1 W/m²").arg(c.G)
                            : tr("%1 °C").arg(c.Tc));
        series->replace(points(family[k]));
        chart->addSeries(series);
        series->attachAxis(VoltageAxis);
        series->attachAxis(CurrentAxis);
        FamilySeries.push_back(series);
    }
    IvSeries->setName(tr("%1 W/m², %2 °C").arg(current.Condition.G).arg(current.Condition.Tc));
    IvSeries->replace(points(current));
    VoltageAxis->setRange(0, maxV > 0 ? maxV : 1);
    // A dark module draws below the axis: its current flows into it.
    CurrentAxis->setRange(minI * 1.05, maxI > 0 ? maxI * 1.05 : 1);
}

void TModulePage::OpenDatasheetForm()
{
    TDatasheetForm form(MaterialChoice->currentText(), DecimalSeparator(), this);
    if (form.exec() == QDialog::Accepted && form.Fit())
        FillFromDatasheet(*form.Fit(), form.Material());
}

void TModulePage::FillFromDatasheet(const TDatasheetFit& fit, const QString& material)
{
    std::array<std::string, ModuleBoxKeys.size()> current;
    for (std::size_t i = 0; i < current.size(); ++i)
        current[i] = Boxes[i]->text().toStdString();
    const std::array<std::string, ModuleBoxKeys.size()> texts = ModuleBoxTextsOfFit(fit, current, DecimalSeparator());
    Filling = true;
    for (std::size_t i = 0; i < Boxes.size(); ++i) {
        Boxes[i]->setText(QString::fromStdString(texts[i]));
        // The leading digits matter; a box is narrower than a long text.
        Boxes[i]->setCursorPosition(0);
    }
    MaterialChoice->setCurrentText(material);
    Filling = false;
    Recalculate();
    // Worded as the command line words them; each says what to check.
    QStringList warnings;
    for (const std::string& warning : fit.Warnings)
        warnings << tr("Warning: %1").arg(QString::fromStdString(EscapeControls(FailureText(warning))));
    DatasheetWarning->setText(warnings.join('\n'));
    DatasheetWarning->setVisible(!warnings.isEmpty());
}

void TModulePage::DecimalSeparatorChanged() { Recalculate(); }

void TModulePage::OpenPanFile()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open a PVsyst module"), QString(),
                                                      tr("PVsyst modules (*.PAN *.pan);;All files (*)"));
    if (!path.isEmpty())
        LoadPan(path);
}

bool TModulePage::LoadPan(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    auto refuse = [&](const QString& why) {
        PanLabel->setText(tr("%1 cannot be shown: %2").arg(name, why));
        PanLabel->show();
        return false;
    };
    const QFileInfo info(path);
    // Only regular files: a FIFO would block the window.
    if (!info.isFile())
        return refuse(tr("not a readable file"));
    if (info.size() > static_cast<qint64>(PanSizeLimit))
        return refuse(tr("%1 bytes, far more than a .PAN file holds").arg(info.size()));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    const QByteArray bytes = file.read(static_cast<qint64>(PanSizeLimit) + 1);
    try {
        TPanModule pan = ReadPan(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                 name.toStdString());
        const std::string note = PanMaximumPowerNote(pan);
        Pan = std::move(pan);
        PanLabel->setText(tr("PVsyst module \"%1\" of %2 (%3, %4 cells, %5 bypass diodes) from %6. %7 "
                             "Editing a box shows the boxes' module again.")
                              .arg(Text(Pan->Description.Name), Text(Pan->Maker), Text(Pan->Technology))
                              .arg(Pan->Description.Parameters.Ns)
                              .arg(Pan->BypassDiodes)
                              .arg(name, Text(note)));
        PanLabel->show();
        Recalculate();
        return true;
    } catch (const Exception& e) {
        return refuse(Text(FailureText(e.what())));
    }
}

std::vector<int> TModulePage::PanSubstrings() const
{
    if (!Pan || Pan->BypassDiodes < 1 || Pan->Description.Parameters.Ns % Pan->BypassDiodes != 0)
        return {};
    return std::vector<int>(static_cast<std::size_t>(Pan->BypassDiodes),
                            Pan->Description.Parameters.Ns / Pan->BypassDiodes);
}
