/*
 * Builds a tree of JSON values and writes it out as text. The factory functions and add fill the
 * tree; document then starts write at depth 0, which calls itself for nested values with a depth
 * one greater. Scalars are kept as ready text, and strings as raw bytes that are escaped only on
 * writing. Depth alone decides the layout: outer containers get one item per line, deeper ones
 * stay on one line.
 */
#include "core/json.h"

#include "core/printable_text.h"
#include "core/text.h"

namespace vardock {

namespace {

// Levels 0 to 2 (the document, its members, theirs) are broken over lines.
constexpr int deepestBrokenLevel = 2;
constexpr int indentWidth = 3;

std::string indent(int depth) { return std::string(static_cast<std::size_t>(depth * indentWidth), ' '); }

} // namespace

JsonValue JsonValue::boolean(bool value) {
    JsonValue v;
    v.kind = Kind::literal;
    v.scalar = value ? "true" : "false";
    return v;
}

JsonValue JsonValue::number(std::uint64_t value) {
    JsonValue v;
    v.kind = Kind::literal;
    v.scalar = std::to_string(value);
    return v;
}

JsonValue JsonValue::signedNumber(std::int64_t value) {
    JsonValue v;
    v.kind = Kind::literal;
    v.scalar = std::to_string(value);
    return v;
}

JsonValue JsonValue::text(const std::string& bytes) {
    JsonValue v;
    v.kind = Kind::string;
    v.scalar = bytes;
    return v;
}

JsonValue JsonValue::textOrNull(const std::string& bytes) { return bytes.empty() ? JsonValue() : text(bytes); }

JsonValue JsonValue::array(std::vector<JsonValue> items) {
    JsonValue v;
    v.kind = Kind::array;
    v.items = std::move(items);
    return v;
}

// Goes through add so that keys and items grow together: write pairs keys[i] with items[i].
JsonValue JsonValue::object(std::vector<std::pair<std::string, JsonValue>> members) {
    JsonValue v;
    v.kind = Kind::object;
    for (auto& [key, value] : members) v.add(std::move(key), std::move(value));
    return v;
}

// For arrays: it stores no key, and write needs one for each item of an object.
JsonValue& JsonValue::add(JsonValue item) {
    items.push_back(std::move(item));
    return *this;
}

JsonValue& JsonValue::add(std::string key, JsonValue value) {
    keys.push_back(std::move(key));
    items.push_back(std::move(value));
    return *this;
}

// An empty container is never broken, so it comes out as {} or [] at any depth.
bool JsonValue::brokenOverLines(int depth) const {
    return (kind == Kind::array || kind == Kind::object) && !items.empty() && depth <= deepestBrokenLevel;
}

void JsonValue::write(std::string& out, int depth) const {
    switch (kind) {
    case Kind::null: out += "null"; return;
    case Kind::literal: out += scalar; return;
    case Kind::string: out += jsonString(scalar); return;
    case Kind::array:
    case Kind::object: break;
    }
    const bool isObject = kind == Kind::object;
    const bool broken = brokenOverLines(depth);
    out += isObject ? '{' : '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += broken ? ",\n" : ", ";
        if (i == 0 && broken) out += '\n';
        // At depth 1 the items stand 6 spaces in and the closing bracket 3; at depth 3, two
        // numbers give [1, 2].
        if (broken) out += indent(depth + 1);
        if (isObject) out += jsonString(keys[i]) + ": ";
        items[i].write(out, depth + 1);
    }
    if (broken) out += '\n' + indent(depth);
    out += isObject ? '}' : ']';
}

std::string JsonValue::document() const {
    std::string out;
    write(out, 0);
    return out + "\n";
}

std::string jsonString(const std::string& bytes) {
    std::string out = "\"";
    for (std::size_t at = 0; at < bytes.size();) {
        // Unsigned, because where char is signed a byte from 0x80 up would be negative and pass
        // the c < 0x20 test.
        const auto c = static_cast<std::uint8_t>(bytes[at]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00" + hexByte(c);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (const std::size_t length = utf8SequenceLength(bytes, at); length > 0) {
            out += bytes.substr(at, length);
            // Steps over the whole sequence; continue skips the single-byte step below, which
            // would drop the byte after it.
            at += length;
            continue;
        } else {
            // A byte that is no part of valid UTF-8, as a lone low surrogate (U+DC80 to U+DCFF,
            // Python's surrogateescape): told apart from the text "\xHH", and the bytes
            // come back whole (s.encode("utf-8", "surrogateescape")).
            out += "\\uDC" + hexByte(c);
        }
        ++at;
    }
    return out + "\"";
}

} // namespace vardock
