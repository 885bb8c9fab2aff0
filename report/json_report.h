// The parts of the programs' JSON outputs that more than one output carries:
// the input texts, the nine figures, a failure.
#pragma once

#include <string>

#include "core/errors.h"
#include "core/sweep.h"
#include "text/cell_texts.h"
#include "text/json_text.h"

// Returns {"S": "0.5", "Jo": "1e-13", ...}: the seven texts as given, in box order.
TJson ParameterTextsJson(const TParameterTexts& texts);

// Returns {"Isc": {"value": 0.004999…, "text": "0.004999"}, ...} in
// FigureNames order: each value in full precision (null without one or when
// not finite), each text as the window shows it with this decimal separator.
TJson FiguresJson(const TCellFigures& figures, char separator);

// Returns {"class": ..., "message": ...} for a failure: the exception's own
// class name and the message as given.
TJson FailureJson(const std::string& className, const std::string& message);
TJson FailureJson(const Exception& failure, const std::string& message);
