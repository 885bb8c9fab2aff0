// JSON written and read by the programs, through nlohmann::ordered_json so
// that members keep the order they were added in. One rule for numbers (a
// finite double in its shortest round-trip form, null for what JSON cannot
// hold), one layout, one way to read a document.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/errors.h"

using TJson = nlohmann::ordered_json;

// A JSON document that cannot be read: its message names the line and column.
class EJsonError : public Exception {
public:
    ORISELLE_EXCEPTION_NAME(EJsonError)
    using Exception::Exception;
};

// A key given twice in one object of a JSON document, where the last one
// would silently win. The message is "line 7: the key "G" is given twice
// (also line 3)" (GivenTwiceText).
class EJsonDuplicateKey : public EJsonError {
public:
    ORISELLE_EXCEPTION_NAME(EJsonDuplicateKey)
    EJsonDuplicateKey(std::string key, std::string path, std::size_t line, std::size_t earlierLine);

    std::string Key;
    std::string Path;  // the key's place, as "modules[0].cells[1].G"
    std::size_t Line, EarlierLine;
};

// The one wording of anything given twice in an input where the last would
// otherwise win: GivenTwiceText("the key \"Rs\"", "line 3") is "the key
// "Rs" is given twice (also line 3)".
std::string GivenTwiceText(const std::string& what, const std::string& earlier);

// The parser's callback (nlohmann's parse(text, callback)) that refuses a
// key given twice in one object, throwing EJsonDuplicateKey, and knows the
// place of the last key read (for a reader's own messages about it).
class TJsonKeyWatch {
public:
    explicit TJsonKeyWatch(std::string_view text) : Text(text) {}
    bool operator()(int depth, TJson::parse_event_t event, TJson& parsed);
    const std::string& LastKey() const { return Key; }

private:
    struct TLevel {
        bool IsArray = false;
        std::size_t Elements = 0;                                    // of an array, begun so far
        std::string Key;                                             // of an object, the last read
        std::map<std::string, std::size_t> Keys;                     // each key and its ordinal
    };
    std::string Path() const;
    void BeginValue();

    std::string_view Text;
    std::vector<TLevel> Levels;
    std::size_t KeysRead = 0;
    std::string Key;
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
// being JSON, or the lines of a key given twice in one object.
TJson ParseJson(std::string_view text, const std::string& what);
