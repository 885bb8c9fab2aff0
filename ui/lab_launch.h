// Opening the classic window's parameters in Oriselle Lab, a program of its
// own: found next to this one, else on PATH, and started detached with the
// seven texts as options. The lab is not linked here; only its command line
// is known.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "text/cell_texts.h"

// The lab's program file name.
inline constexpr const char* LabProgramName = "oriselle-lab";

// "--S", S text, "--Jo", Jo text, … "--T", T text.
QStringList LabArguments(const TParameterTexts& texts);

// The lab program next to this program's file, else the one PATH finds;
// empty when there is none.
QString FindLabProgram();

// How long a started lab must run before it counts as started, ms.
inline constexpr int LabStartGraceMs = 1500;

// Starts the lab detached with these texts, each passed as one argument as
// it stands. Returns false (and starts nothing) when the program is missing
// or cannot be started. When the started lab ends within LabStartGraceMs
// (a usage error, no display), endedAtOnce is called from the event loop.
bool OpenInLab(const TParameterTexts& texts, std::function<void()> endedAtOnce = {});

// Tests replace the starting of a process with a hook of their own; an empty
// hook restores QProcess::startDetached. Returns the previous hook.
using TLabStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
TLabStarter SetLabStarter(TLabStarter starter);
