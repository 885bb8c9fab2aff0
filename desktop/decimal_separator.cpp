#include "desktop/decimal_separator.h"

#include <QLocale>

#include <utility>

#include "text/safe_text.h"

namespace {

char Separator = '.';
TDecimalSymbolSource SymbolSource;

} // namespace

char SeparatorOfSymbol(const QString& symbol)
{
    // The conversions work on bytes of UTF-8 text; a separator beyond ASCII
    // would be several bytes, and a digit, sign, exponent letter, blank or
    // control character would change what a number text means, so each
    // falls back like an unreadable symbol.
    if (symbol.isEmpty())
        return '.';
    const char16_t first = symbol.front().unicode();
    if (first >= 0x80 || !IsUsableDecimalSeparator(static_cast<char>(first)))
        return '.';
    return static_cast<char>(first);
}

char DecimalSeparator()
{
    return Separator;
}

void ReadDecimalSeparator()
{
    // QLocale::system() follows the platform's regional settings, also after
    // they change while the program runs.
    Separator = SeparatorOfSymbol(SymbolSource ? SymbolSource() : QLocale::system().decimalPoint());
}

TDecimalSymbolSource SetDecimalSymbolSource(TDecimalSymbolSource source)
{
    return std::exchange(SymbolSource, std::move(source));
}
