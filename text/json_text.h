// JSON written and read by the programs, through nlohmann::ordered_json so
// that members keep the order they were added in. One rule for numbers (a
// finite double in its shortest round-trip form, null for what JSON cannot
// hold), one layout, one way to read a document.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/errors.h"

using TJson = nlohmann::ordered_json;

// A JSON document that cannot be read: its message names the line and column.
class EJsonError : public Exception {
public:
    ORISELLE_EXCEPTION_NAME(EJsonError)
    using Exception::Exception;
};

// Returns the value as a JSON number, or null when there is none or it is
// not finite (JSON has no infinity or not-a-number). Throws nothing but
// std::bad_alloc.
TJson JsonNumber(std::optional<double> value);

// Returns the document as text ending in a newline: an object or array whose
// members are all plain values on one line ({"value": 0.5, "text": "0.5"}),
// any other one member per line indented by two blanks; numbers in their
// shortest round-trip form (RoundTripText), strings through JsonString (valid
// UTF-8, controls escaped). Throws nothing but std::bad_alloc.
std::string JsonText(const TJson& document);

// Returns the document read from text. Throws EJsonError naming what (for
// example "the module file 'm.json'"), the line and the column where it stops
// being JSON.
TJson ParseJson(std::string_view text, const std::string& what);
