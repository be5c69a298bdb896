#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace strizh::cli {

// One JSON object on one line, built field by field in the order given.
class JsonLine {
  public:
    JsonLine& add(std::string_view key, std::string_view value);
    JsonLine& add(std::string_view key, const char* value) { return add(key, std::string_view(value)); }
    JsonLine& add(std::string_view key, std::int64_t value);
    JsonLine& add(std::string_view key, int value) { return add(key, static_cast<std::int64_t>(value)); }
    JsonLine& add(std::string_view key, bool value);
    // A value that is already JSON text (a nested object).
    JsonLine& addRaw(std::string_view key, std::string_view json);
    // The other object's fields after these.
    JsonLine& merge(const JsonLine& other);

    // "{...}" without a line end.
    [[nodiscard]] std::string text() const { return "{" + fields_ + "}"; }

  private:
    void key(std::string_view name);

    std::string fields_;
};

// The text as a JSON string literal, quotes included. UTF-8 passes through; control characters,
// quotes and backslashes are escaped.
[[nodiscard]] std::string JsonString(std::string_view text);

} // namespace strizh::cli
