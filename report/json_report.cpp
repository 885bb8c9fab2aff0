#include "report/json_report.h"

TJson ParameterTextsJson(const TParameterTexts& texts)
{
    TJson json = TJson::object();
    for (std::size_t i = 0; i < texts.size(); ++i)
        json[std::string(ParameterNames[i])] = texts[i];
    return json;
}

TJson FiguresJson(const TCellFigures& figures, char separator)
{
    const std::array<std::optional<double>, 9> values = FigureValues(figures);
    const std::array<std::string, 9> texts = FormatCellFigures(figures, separator);
    TJson json = TJson::object();
    for (std::size_t i = 0; i < values.size(); ++i)
        json[std::string(FigureNames[i])] = TJson{{"value", JsonNumber(values[i])}, {"text", texts[i]}};
    return json;
}

TJson FailureJson(const std::string& className, const std::string& message)
{
    return TJson{{"class", className}, {"message", message}};
}

TJson FailureJson(const Exception& failure, const std::string& message)
{
    return FailureJson(failure.ClassName(), message);
}
