#include "line/JsonLine.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace strizh::line {

namespace {

using nlohmann::ordered_json;

// Compact, UTF-8 kept as it is, bad bytes replaced rather than thrown: a line is never lost to
// one odd file name.
std::string Dump(const ordered_json& value) {
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

} // namespace

std::string JsonString(std::string_view text) {
    return Dump(ordered_json(text));
}

JsonLine::JsonLine() : object_(std::make_unique<ordered_json>(ordered_json::object())) {}

JsonLine::JsonLine(const JsonLine& other) : object_(std::make_unique<ordered_json>(*other.object_)) {}

// Built as a copy so the moved-from line stays a usable object.
JsonLine::JsonLine(JsonLine&& other) : JsonLine(std::as_const(other)) {}

JsonLine& JsonLine::operator=(const JsonLine& other) {
    *object_ = *other.object_;
    return *this;
}

JsonLine& JsonLine::operator=(JsonLine&& other) noexcept {
    std::swap(object_, other.object_);
    return *this;
}

JsonLine::~JsonLine() = default;

JsonLine& JsonLine::add(std::string_view key, std::string_view value) {
    (*object_)[std::string(key)] = value;
    return *this;
}

JsonLine& JsonLine::add(std::string_view key, std::int64_t value) {
    (*object_)[std::string(key)] = value;
    return *this;
}

JsonLine& JsonLine::add(std::string_view key, bool value) {
    (*object_)[std::string(key)] = value;
    return *this;
}

JsonLine& JsonLine::addRaw(std::string_view key, std::string_view json) {
    // Raw text comes from this program's own writers; should it ever not parse, it is kept as a
    // string rather than breaking the line.
    ordered_json value = ordered_json::parse(json, nullptr, false);
    if (value.is_discarded()) {
        value = json;
    }
    (*object_)[std::string(key)] = std::move(value);
    return *this;
}

JsonLine& JsonLine::merge(const JsonLine& other) {
    for (const auto& [key, value] : other.object_->items()) {
        (*object_)[key] = value;
    }
    return *this;
}

std::string JsonLine::text() const {
    return Dump(*object_);
}

} // namespace strizh::line
