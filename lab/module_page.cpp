#include "lab/module_page.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "desktop/decimal_separator.h"
#include "lab/datasheet_form.h"
#include "lab/lab_chart.h"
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
    auto* side = new QWidget;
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
    // A long warning wraps in the column instead of widening it.
    DatasheetWarning->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    DatasheetWarning->hide();
    DatasheetMatch = new QLabel(side);
    DatasheetMatch->setObjectName("DatasheetMatch");
    DatasheetMatch->setTextFormat(Qt::PlainText);
    DatasheetMatch->setWordWrap(true);
    DatasheetMatch->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    DatasheetMatch->hide();
    sideLayout->addWidget(DatasheetMatch);
    sideLayout->addWidget(DatasheetWarning);
    sideLayout->addWidget(BuildCondition());
    sideLayout->addWidget(BuildFigures());
    Message = new QLabel(side);
    Message->setObjectName("ModuleMessage");
    Message->setTextFormat(Qt::PlainText);
    Message->setWordWrap(true);
    Message->setProperty("role", "message");
    Message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Message->hide();
    sideLayout->addWidget(Message);
    sideLayout->addStretch();

    // On a low screen the column scrolls rather than squeezing its boxes.
    auto* scroll = new QScrollArea;
    scroll->setWidget(side);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumWidth(side->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width());

    Chart = new TLabChart(TCurrentSign::Delivered);
    Chart->SetTitle(tr("Module I-V characteristic"));
    auto* splitter = new QSplitter(this);
    splitter->addWidget(scroll);
    splitter->addWidget(Chart);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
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
        // Wide enough for a fitted value's whole round-trip text.
        Boxes[i]->setMinimumWidth(Boxes[i]->fontMetrics().horizontalAdvance("-1.0000000000000008e-300") + 16);
        Typing.Watch(Boxes[i], this, [this] { return ShownModule; });
        connect(Boxes[i], &QLineEdit::textChanged, this, [this] {
            Typing.Changed();
            if (Filling)
                return;
            // An edit makes the module another than the one fitted, and the
            // boxes' module the one shown again.
            HideDatasheetFit();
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
        HideDatasheetFit();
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
    // Two columns of names and values, so that the column stays low.
    auto* grid = new QGridLayout(group);
    const std::size_t rows = (FigureLabels.size() + 1) / 2;
    for (std::size_t i = 0; i < FigureLabels.size(); ++i) {
        FigureLabels[i] = new QLabel(group);
        FigureLabels[i]->setObjectName("ModuleFigure" + Text(ModuleFigureNames[i]));
        FigureLabels[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        const int row = static_cast<int>(i % rows), column = static_cast<int>(i / rows) * 2;
        grid->addWidget(new QLabel(Text(ModuleFigureNames[i]), group), row, column);
        grid->addWidget(FigureLabels[i], row, column + 1);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return group;
}

TOperatingCondition TModulePage::Condition() const { return {IrradianceBox->value(), TemperatureBox->value()}; }

std::array<std::string, ModuleBoxKeys.size()> TModulePage::BoxTexts() const
{
    std::array<std::string, ModuleBoxKeys.size()> texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = Boxes[i]->text().toStdString();
    return texts;
}

void TModulePage::Recalculate()
{
    // Called by the boxes while the page is still being built.
    if (!Chart || !FamilyChoice || !MaterialChoice)
        return;
    const auto fail = [this](const std::exception& failure, std::optional<std::size_t> fault) {
        Message->setText(QString::fromStdString(EscapeControls(FailureText(failure.what()))));
        Message->show();
        MarkBoxes(fault);
        // A text refused while typed: what was shown before the typing.
        if (const auto& before = Typing.Before(); before && *before) {
            try {
                Show(**before, Condition());
            } catch (const Exception&) {
                // Shown before at another condition only; the page stays.
            }
        }
    };
    TModuleParameters module;
    try {
        module = BoxModule();
    } catch (const Exception& failure) {
        fail(failure, ModuleBoxAtFault(BoxTexts(), MaterialChoice->currentText().toStdString(), DecimalSeparator()));
        return;
    }
    try {
        Show(module, Condition());
    } catch (const Exception& failure) {
        // The module is readable but not at this condition: no one box.
        fail(failure, std::nullopt);
        return;
    }
    MarkBoxes(std::nullopt);
    Message->clear();
    Message->hide();
}

void TModulePage::MarkBoxes(std::optional<std::size_t> fault)
{
    for (std::size_t i = 0; i < Boxes.size(); ++i)
        MarkInvalid(Boxes[i], fault == i);
}

TModuleParameters TModulePage::BoxModule() const
{
    if (Pan)
        return Pan->Description.Parameters;
    return ModuleFromBoxes(BoxTexts(), MaterialChoice->currentText().toStdString(), DecimalSeparator());
}

void TModulePage::Show(const TModuleParameters& module, TOperatingCondition condition)
{
    // Everything computed before anything is shown.
    const TModuleFigures figures = ModuleFigures(module, condition);
    const TModuleCurve current = ModuleCurveAt(module, condition);
    const auto family = static_cast<TFamily>(FamilyChoice->currentIndex());
    std::vector<TFamilyCurve> members;
    for (const TOperatingCondition& c : FamilyConditions(family, condition)) {
        TModuleCurve curve = ModuleCurveAt(module, c);
        members.push_back({family == TFamily::Irradiance ? tr("%1 W/m²").arg(c.G) : tr("%1 °C").arg(c.Tc),
                           std::move(curve.V), std::move(curve.I)});
    }

    ShownModule = module;
    Figures = figures;
    const std::array<std::string, 9> figureTexts = FormatModuleFigures(figures, DecimalSeparator());
    for (std::size_t i = 0; i < FigureLabels.size(); ++i)
        FigureLabels[i]->setText(QString::fromStdString(figureTexts[i]));
    const TDiodeFigures& diode = figures.Diode;
    TCurveMarks marks;
    marks.Isc = TChartPoint{0, diode.Isc};
    // A dark module has no open circuit and delivers nothing.
    if (diode.Voc > 0) {
        marks.Voc = TChartPoint{diode.Voc, 0};
        marks.Maximum = TChartPoint{diode.Vmp, diode.Imp};
    }
    Chart->ShowFamily(members);
    Chart->ShowCurve(current.V, current.I, marks,
                     tr("%1 W/m², %2 °C").arg(current.Condition.G).arg(current.Condition.Tc));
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
    // Exact, or the nearest model with the coefficients it misses, as the
    // command line marks the row.
    QStringList missed;
    for (const std::string& symbol : fit.Missed)
        missed << QString::fromStdString(symbol);
    DatasheetMatch->setText(fit.Match == TDatasheetMatch::Exact
                                ? tr("Datasheet fit: exact (every datasheet value met).")
                                : tr("Datasheet fit: nearest; %1 missed (see the warning).").arg(missed.join(", ")));
    DatasheetMatch->show();
}

void TModulePage::HideDatasheetFit()
{
    if (DatasheetWarning)
        DatasheetWarning->hide();
    if (DatasheetMatch)
        DatasheetMatch->hide();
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

void TModulePage::ShowModel(const TModuleParameters& module, const QString& what)
{
    // Shown the way a .PAN module is: in place of the boxes, with no
    // bypass diodes to share the cells.
    TPanModule shown{};
    shown.Description.Parameters = module;
    Pan = std::move(shown);
    PanLabel->setText(what + " " + tr("Editing a box shows the boxes' module again."));
    PanLabel->show();
    Recalculate();
}

std::vector<int> TModulePage::PanSubstrings() const
{
    return Pan ? ::PanSubstrings(*Pan) : std::vector<int>{};
}
