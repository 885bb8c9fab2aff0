// The bandgap of a datasheet's cell technology, from the material table.
#pragma once

#include <optional>
#include <string_view>

#include "fit/datasheet.h"

// Returns the bandgap of the material the technology names (the CEC
// library's "Mono-c-Si", "Multi-c-Si", "CdTe", "CIGS", "CIS", and the
// material table's names), or nothing for a technology the table lacks.
std::optional<TBandgap> BandgapOfTechnology(std::string_view technology);
