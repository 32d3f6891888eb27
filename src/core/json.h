#pragma once
// The one JSON writer of the program's documents (the listing and a command's results): a
// value is built as a tree, then written in one style. Pure.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vardock {

// A JSON value: null, a boolean, a number, a string, an array or an object (its members in
// the order they were added).
class JsonValue {
public:
    JsonValue() = default;  // null
    static JsonValue boolean(bool value);
    static JsonValue number(std::uint64_t value);
    static JsonValue signedNumber(std::int64_t value);
    // A string of outside bytes (see jsonString).
    static JsonValue text(const std::string& bytes);
    // The text, or null for an empty one.
    static JsonValue textOrNull(const std::string& bytes);
    static JsonValue array(std::vector<JsonValue> items = {});
    static JsonValue object(std::vector<std::pair<std::string, JsonValue>> members = {});

    JsonValue& add(JsonValue item);                     // to an array
    JsonValue& add(std::string key, JsonValue value);  // to an object

    // The document: written with each object and array of the first three levels (the
    // document, its members, theirs) over lines of its own, indented by three spaces a level,
    // and deeper ones on one line, as lsblk --json writes; a line end after the last brace.
    std::string document() const;

private:
    enum class Kind { null, literal, string, array, object };
    Kind kind = Kind::null;
    std::string scalar;  // a literal's text (true, 12) or a string's bytes
    std::vector<JsonValue> items;
    std::vector<std::string> keys;  // an object's, one for each item

    void write(std::string& out, int depth) const;
    bool brokenOverLines(int depth) const;
};

// A JSON string of the bytes: control characters, quotes and backslashes escaped; a byte HH
// that is no part of valid UTF-8 becomes the escape \uDCHH, a lone surrogate that no text
// holds, so that every byte of the text comes back from the document.
std::string jsonString(const std::string& bytes);

} // namespace vardock
