#include "ui/controls.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

void SetFormLook(QWidget* form)
{
    QFont font = form->font();
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")});
    font.setPixelSize(12);
    form->setFont(font);

    // The window colour of some styles differs slightly from the button
    // face; the forms use the button face, as their controls do.
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    form->setPalette(palette);
    form->setAutoFillBackground(true);
}

void SetUpLabel(QLabel* label, const char* name, int left, int top, int width, int height, const QString& caption)
{
    label->setText(caption);
    label->setObjectName(name);
    // A fallback font a pixel or two wider or taller must not clip the text.
    const QFontMetrics metrics = label->fontMetrics();
    const QSize text(metrics.horizontalAdvance(caption), metrics.height());
    label->setGeometry(QRect(QPoint(left, top), QSize(width, height).expandedTo(text)));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFocusPolicy(Qt::NoFocus);
}

QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top, int width, int height, const QString& caption)
{
    auto* label = new QLabel(parent);
    SetUpLabel(label, name, left, top, width, height, caption);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, int left, int top, int width, int height, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(left, top, width, height);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}
