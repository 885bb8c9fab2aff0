// The checks that keep a model's inputs in its domain, each refusing with
// EOutsideModel that names the input and says what it must be and what it
// is: one wording for every model of the core.
#pragma once

#include <string>

#include "core/diode.h"

// Throws EOutsideModel(name, message).
[[noreturn]] void Outside(const std::string& name, const std::string& message);

// Each throws EOutsideModel naming name unless value is a finite number,
// and greater than 0, or 0 or greater, respectively. RequireNonNegative
// returns the value with −0 read as 0: a model that divides by it or takes
// its sign must see the 0 the user meant.
void RequireFinite(const std::string& name, double value);
void RequirePositive(const std::string& name, double value);
double RequireNonNegative(const std::string& name, double value);

// The names the five single-diode parameters go by where they are checked:
// a module's "IL_ref", an array's "cells[17].IL".
struct TDiodeNames {
    std::string IL = "IL", I0 = "I0", Rs = "Rs", Rsh = "Rsh", a = "a";
};

// The domain of the five parameters of a cell, module or diode: IL and Rs
// 0 or greater, I0 and a greater than 0, all finite, Rsh greater than 0 or
// +infinity (no shunt). Throws EOutsideModel naming the first outside it;
// returns the parameters with −0 read as 0.
TDiodeParameters CheckDiodeDomain(const TDiodeParameters& p, const TDiodeNames& names = {});
