#include "lab/typed_boxes.h"

#include <QStyle>

void MarkInvalid(QLineEdit* box, bool invalid)
{
    if (box->property("invalid").toBool() == invalid)
        return;
    box->setProperty("invalid", invalid);
    // The style sheet's selector reads the property only when polished.
    box->style()->unpolish(box);
    box->style()->polish(box);
}
