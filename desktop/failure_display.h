// The central failure display: every failure that leaves an event handler or
// start-up ends up here and is shown as one error box.
#pragma once

#include <QString>

#include <functional>
#include <string>

#include "text/failure_text.h"  // FailureText: the text the box shows for a message

// The application title: the program file's name without folder and
// extension, as the program was started. Needs the application object.
QString ApplicationTitle();

// Shows one failure: a modal error box with an OK button, captioned with the
// application title, whose text is FailureText(message). Message is UTF-8.
void ShowFailure(const std::string& message);

// Shows the exception being handled; call it only inside a catch block.
// Exceptions of our own family and other std::exceptions show their
// message; anything else shows a fixed text.
void ShowCurrentException();

// Runs handler and shows whatever it throws; nothing leaves this function
// except a failure of the display itself.
void Guarded(const std::function<void()>& handler);

// Tests replace the error box with a hook that receives caption and text;
// an empty hook restores the box. Returns the previous hook.
using TFailureHook = std::function<void(const QString& caption, const QString& text)>;
TFailureHook SetFailureHook(TFailureHook hook);
