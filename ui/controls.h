// What both windows share: their look and the making of absolutely placed
// controls.
#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// Gives a window the look of both forms: "ＭＳ Ｐゴシック" at 12 pixels
// (IPAPGothic where that font is missing) and the system's button-face
// colour as background. Children inherit both.
void SetFormLook(QWidget* form);

// Names and places a static text at left, top with the given size in pixels,
// showing caption from its top-left corner; it takes no focus. Labels size
// themselves to their text: the size given is that of the caption in
// "ＭＳ Ｐゴシック", and the label grows where the font in use needs more room.
void SetUpLabel(QLabel* label, const char* name, int left, int top, int width, int height, const QString& caption);

// A new static text set up as SetUpLabel does.
QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top, int width, int height, const QString& caption);

// A push button named name at left, top with the given size in pixels; it is
// never a default button, so Enter does not press it unless told otherwise.
QPushButton* MakeButton(QWidget* parent, const char* name, int left, int top, int width, int height, const QString& caption);
