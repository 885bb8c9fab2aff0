#include "lab/datasheet_form.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/module.h"
#include "lab/typed_boxes.h"
#include "text/failure_text.h"
#include "text/safe_text.h"

namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

TDatasheetForm::TDatasheetForm(const QString& material, char separator, QWidget* parent)
    : QDialog(parent), Separator(separator)
{
    setObjectName("DatasheetForm");
    setWindowTitle(tr("Module from its datasheet"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The labels say the units the values are read in; a temperature
    // coefficient may carry "%/K" after its number instead.
    const std::array<QString, DatasheetFieldKeys.size()> labels{
        tr("Isc [A]"), tr("Voc [V]"), tr("Imp [A]"), tr("Vmp [V]"), tr("Ns"), tr("alpha_sc [A/K]"),
        tr("beta_voc [V/K]"), tr("gamma_pmp [%/K]")};
    const QString coefficientHint = tr("in %1, or in %/K written after the number (\"0.05 %/K\")");
    for (std::size_t i = 0; i < Boxes.size(); ++i) {
        Boxes[i] = new QLineEdit(this);
        Boxes[i]->setObjectName("DatasheetBox" + Text(DatasheetFieldKeys[i]));
        form->addRow(labels[i], Boxes[i]);
    }
    Boxes[5]->setPlaceholderText(coefficientHint.arg("A/K"));
    Boxes[6]->setPlaceholderText(coefficientHint.arg("V/K"));
    Boxes[7]->setPlaceholderText(tr("optional: fits Adjust too"));
    // Wide enough for the whole hint, which also stays readable as a
    // tooltip once a value is typed over it.
    for (QLineEdit* box : Boxes) {
        const QString hint = box->placeholderText();
        if (hint.isEmpty())
            continue;
        box->setToolTip(hint);
        box->setMinimumWidth(box->fontMetrics().horizontalAdvance(hint) + 2 * box->fontMetrics().averageCharWidth());
    }
    MaterialChoice = new QComboBox(this);
    MaterialChoice->setObjectName("DatasheetMaterial");
    for (const TMaterial& m : Materials)
        MaterialChoice->addItem(Text(m.Name));
    MaterialChoice->setCurrentText(material);
    form->addRow(tr("Material"), MaterialChoice);
    layout->addLayout(form);

    Message = new QLabel(this);
    Message->setObjectName("DatasheetMessage");
    Message->setTextFormat(Qt::PlainText);
    Message->setWordWrap(true);
    Message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Message->setProperty("role", "message");
    Message->hide();
    layout->addWidget(Message);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* fit = buttons->addButton(tr("Fit"), QDialogButtonBox::AcceptRole);
    fit->setObjectName("DatasheetFitButton");
    fit->setDefault(true);
    // Accepting goes through the fit; the form closes only on success.
    connect(fit, &QPushButton::clicked, this, [this] { TryFit(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setFocusProxy(Boxes[0]);
}

QString TDatasheetForm::Material() const { return MaterialChoice->currentText(); }

bool TDatasheetForm::TryFit()
{
    std::array<std::string, DatasheetFieldKeys.size()> texts;
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = Boxes[i]->text().toStdString();
    for (QLineEdit* box : Boxes)
        MarkInvalid(box, false);
    try {
        Fitted = FitDatasheetTexts(texts, Material().toStdString(), Separator);
    } catch (const EDatasheetError& failure) {
        // The field, or the fields inconsistent together, as "Imp, Isc".
        const QStringList fields = Text(failure.Field()).split(", ");
        for (std::size_t i = 0; i < Boxes.size(); ++i)
            if (fields.contains(Text(DatasheetFieldKeys[i])))
                MarkInvalid(Boxes[i], true);
        Message->setText(tr("The datasheet cannot be fitted: %1").arg(Text(EscapeControls(FailureText(failure.what())))));
        Message->show();
        return false;
    } catch (const Exception& failure) {
        Message->setText(tr("The datasheet cannot be fitted: %1").arg(Text(EscapeControls(FailureText(failure.what())))));
        Message->show();
        return false;
    }
    accept();
    return true;
}
