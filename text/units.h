// The units the outputs print beside the parameters and the figures.
#pragma once

#include <array>
#include <string_view>

// The unit of each parameter, in ParameterNames order ("" for n).
inline constexpr std::array<std::string_view, 7> ParameterUnits{"cm²", "A/cm²", "A/cm²", "Ω", "Ω", "", "K"};

// The unit of each figure, in FigureNames order ("" for the fill factor).
inline constexpr std::array<std::string_view, 9> FigureUnits{"A", "V", "W", "", "%", "A", "V", "Ω", "Ω"};
