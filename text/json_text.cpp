#include "text/json_text.h"

#include <cmath>

#include "text/cell_texts.h"
#include "text/safe_text.h"

namespace {

bool IsPlain(const TJson& value)
{
    return !value.is_object() && !value.is_array();
}

bool AllPlain(const TJson& container)
{
    for (const TJson& member : container)
        if (!IsPlain(member))
            return false;
    return true;
}

void Append(std::string& out, const TJson& value, const std::string& indent)
{
    switch (value.type()) {
    case TJson::value_t::null:
    case TJson::value_t::discarded:
        out += "null";
        return;
    case TJson::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case TJson::value_t::number_integer:
        out += std::to_string(value.get<std::int64_t>());
        return;
    case TJson::value_t::number_unsigned:
        out += std::to_string(value.get<std::uint64_t>());
        return;
    case TJson::value_t::number_float: {
        const double x = value.get<double>();
        out += std::isfinite(x) ? RoundTripText(x) : "null";
        return;
    }
    case TJson::value_t::string:
        out += JsonString(value.get_ref<const std::string&>());
        return;
    case TJson::value_t::binary:
        out += "null";
        return;
    case TJson::value_t::object:
    case TJson::value_t::array:
        break;
    }
    const bool object = value.is_object();
    const char open = object ? '{' : '[';
    const char close = object ? '}' : ']';
    if (value.empty()) {
        out += open;
        out += close;
        return;
    }
    const bool oneLine = AllPlain(value);
    const std::string inner = indent + "  ";
    out += open;
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
        out += first ? "" : ",";
        out += oneLine ? (first ? "" : " ") : "\n" + inner;
        first = false;
        if (object)
            out += JsonString(it.key()) + ": ";
        Append(out, *it, inner);
    }
    if (!oneLine)
        out += "\n" + indent;
    out += close;
}

} // namespace

TJson JsonNumber(std::optional<double> value)
{
    if (value && std::isfinite(*value))
        return *value;
    return nullptr;
}

std::string JsonText(const TJson& document)
{
    std::string out;
    Append(out, document, "");
    return out + "\n";
}

TJson ParseJson(std::string_view text, const std::string& what)
{
    try {
        return TJson::parse(text.begin(), text.end());
    } catch (const TJson::parse_error& failure) {
        // The byte offset, turned into the line and column a reader looks for.
        const std::size_t offset = std::min<std::size_t>(failure.byte == 0 ? 0 : failure.byte - 1, text.size());
        std::size_t line = 1;
        std::size_t lineStart = 0;
        for (std::size_t i = 0; i < offset; ++i)
            if (text[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        throw EJsonError(what + " is not valid JSON at line " + std::to_string(line) + ", column " +
                         std::to_string(offset - lineStart + 1));
    }
}
