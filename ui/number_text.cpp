/*
 * Reports conversion failures by throwing EConvertError; neither function returns normally.
 */
#include "ui/number_text.h"

#include "core/errors.h"

double ParseNumber(std::string_view text, char separator)
{
    (void)separator;
    // The std::string copy lets + join the view to the quotes.
    throw EConvertError("'" + std::string(text) + "' は浮動小数点数ではありません");
}

std::string FormatNumber(double value, std::string_view pattern, char separator)
{
    (void)value; (void)pattern; (void)separator;
    throw EConvertError("書式文字列が長すぎます");
}
