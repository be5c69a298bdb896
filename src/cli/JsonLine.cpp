/*
 * Builds a JSON object as plain text. Each add goes through key(), which writes the comma, the
 * escaped name and the colon into fields_, and then appends the value; text() puts the braces
 * around the result. Names are not checked for duplicates.
 */
#include "cli/JsonLine.h"

#include <array>
#include <cstdio>

namespace strizh::cli {

std::string JsonString(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                std::array<char, 8> escape{};
                std::snprintf(escape.data(), escape.size(), "\\u%04x", static_cast<unsigned>(c));
                quoted += escape.data();
            } else {
                quoted += c;
            }
        }
    }
    return quoted + "\"";
}

void JsonLine::key(std::string_view name) {
    if (!fields_.empty()) {
        fields_ += ",";
    }
    fields_ += JsonString(name);
    fields_ += ":";
}

JsonLine& JsonLine::add(std::string_view name, std::string_view value) {
    key(name);
    fields_ += JsonString(value);
    return *this;
}

JsonLine& JsonLine::add(std::string_view name, std::int64_t value) {
    key(name);
    fields_ += std::to_string(value);
    return *this;
}

JsonLine& JsonLine::add(std::string_view name, bool value) {
    key(name);
    fields_ += value ? "true" : "false";
    return *this;
}

// The text goes in unquoted and unchecked, so the caller must pass complete, valid JSON.
JsonLine& JsonLine::addRaw(std::string_view name, std::string_view json) {
    key(name);
    fields_ += json;
    return *this;
}

JsonLine& JsonLine::merge(const JsonLine& other) {
    if (!other.fields_.empty()) {
        // A comma is needed only when both sides have fields; with either one empty it would break
        // the object.
        fields_ += fields_.empty() ? "" : ",";
        fields_ += other.fields_;
    }
    return *this;
}

} // namespace strizh::cli
