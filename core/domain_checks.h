// The checks that keep a model's inputs in its domain, each refusing with
// EOutsideModel that names the input and says what it must be and what it
// is: one wording for every model of the core.
#pragma once

#include <string>

// Throws EOutsideModel(name, message).
[[noreturn]] void Outside(const char* name, const std::string& message);

// Each throws EOutsideModel naming name unless value is a finite number,
// and greater than 0, or 0 or greater, respectively.
void RequireFinite(const char* name, double value);
void RequirePositive(const char* name, double value);
void RequireNonNegative(const char* name, double value);
