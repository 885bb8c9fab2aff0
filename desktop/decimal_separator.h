// The user's decimal separator, the one outside setting the number texts
// depend on. It is kept here, read at start-up and again whenever Qt reports
// a change of the regional settings; the Calculate command asks for it at
// each click and hands it to the conversions.
#pragma once

#include <QString>

#include <functional>

// Returns the separator for a regional decimal symbol: its first character
// when that is a one-byte (ASCII) character, '.' when the symbol is empty or
// starts with anything else. Throws nothing.
char SeparatorOfSymbol(const QString& symbol);

// Returns the separator last read; '.' before the first read. Throws nothing.
char DecimalSeparator();

// Reads the regional decimal symbol again (from the system locale unless a
// test replaced the source) and keeps its separator. Throws nothing but
// std::bad_alloc.
void ReadDecimalSeparator();

// Tests replace the system locale with a source of their own, so no result
// depends on the machine's language; an empty source restores the system
// locale. Takes effect at the next read; returns the previous source.
using TDecimalSymbolSource = std::function<QString()>;
TDecimalSymbolSource SetDecimalSymbolSource(TDecimalSymbolSource source);
