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

EJsonDuplicateKey::EJsonDuplicateKey(std::string key, std::string path, std::size_t line, std::size_t earlierLine)
    : EJsonError("line " + std::to_string(line) + ": " +
                 GivenTwiceText("the key \"" + EscapeControls(key) + "\"", "line " + std::to_string(earlierLine))),
      Key(std::move(key)), Path(std::move(path)), Line(line), EarlierLine(earlierLine)
{
}

std::string GivenTwiceText(const std::string& what, const std::string& earlier)
{
    return what + " is given twice (also " + earlier + ")";
}

namespace {

// The line of each key of a JSON text (a string followed by ":"), in the
// order the parser reads them.
std::vector<std::size_t> KeyLines(std::string_view text)
{
    std::vector<std::size_t> lines;
    std::size_t line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            ++line;
        if (text[i] != '"')
            continue;
        const std::size_t start = line;
        for (++i; i < text.size() && text[i] != '"'; ++i)
            if (text[i] == '\\')
                ++i;
        std::size_t next = i + 1;
        while (next < text.size() && (text[next] == ' ' || text[next] == '\t' || text[next] == '\r' || text[next] == '\n'))
            ++next;
        if (next < text.size() && text[next] == ':')
            lines.push_back(start);
    }
    return lines;
}

}  // namespace

std::string TJsonKeyWatch::Path() const
{
    std::string path;
    for (const TLevel& level : Levels) {
        if (level.IsArray)
            path += "[" + std::to_string(level.Elements - 1) + "]";
        else if (&level != &Levels.back())
            path += (path.empty() ? "" : ".") + EscapeControls(level.Key);
    }
    return path;
}

void TJsonKeyWatch::BeginValue()
{
    if (!Levels.empty() && Levels.back().IsArray)
        ++Levels.back().Elements;
}

bool TJsonKeyWatch::operator()(int, TJson::parse_event_t event, TJson& parsed)
{
    using TEvent = TJson::parse_event_t;
    switch (event) {
    case TEvent::object_start:
    case TEvent::array_start:
        BeginValue();
        Levels.push_back({event == TEvent::array_start});
        break;
    case TEvent::object_end:
    case TEvent::array_end:
        if (!Levels.empty())
            Levels.pop_back();
        break;
    case TEvent::key: {
        Key = parsed.get<std::string>();
        const std::size_t ordinal = KeysRead++;
        if (Levels.empty())
            break;
        TLevel& level = Levels.back();
        const auto [earlier, first] = level.Keys.emplace(Key, ordinal);
        if (!first) {
            // Lines are looked up only now: a document without duplicates
            // costs no second pass.
            const std::vector<std::size_t> lines = KeyLines(Text);
            const auto lineOf = [&](std::size_t k) { return k < lines.size() ? lines[k] : 0; };
            std::string path = Path();
            path += (path.empty() ? "" : ".") + EscapeControls(Key);
            throw EJsonDuplicateKey(Key, path, lineOf(ordinal), lineOf(earlier->second));
        }
        level.Key = Key;
        break;
    }
    case TEvent::value:
        BeginValue();
        break;
    }
    return true;
}

TJson ParseJson(std::string_view text, const std::string& what)
{
    TJsonKeyWatch watch(text);
    try {
        return TJson::parse(text.begin(), text.end(),
                            [&](int depth, TJson::parse_event_t event, TJson& parsed) { return watch(depth, event, parsed); });
    } catch (const EJsonDuplicateKey& duplicate) {
        throw EJsonError(what + " " + duplicate.what());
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
