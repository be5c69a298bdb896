#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace strizh::line {

// One JSON object on one line, its fields in the order they were first given. Text that is not
// valid UTF-8 (a file name from an old file system, say) has its bad bytes replaced by U+FFFD, so
// every line stays valid JSON.
class JsonLine {
  public:
    JsonLine();
    JsonLine(const JsonLine& other);
    JsonLine(JsonLine&& other);
    JsonLine& operator=(const JsonLine& other);
    JsonLine& operator=(JsonLine&& other) noexcept;
    ~JsonLine();

    JsonLine& add(std::string_view key, std::string_view value);
    JsonLine& add(std::string_view key, const char* value) { return add(key, std::string_view(value)); }
    JsonLine& add(std::string_view key, std::int64_t value);
    JsonLine& add(std::string_view key, int value) { return add(key, static_cast<std::int64_t>(value)); }
    JsonLine& add(std::string_view key, bool value);
    // A value that is already JSON text (a nested object or array).
    JsonLine& addRaw(std::string_view key, std::string_view json);
    // The other object's fields after these.
    JsonLine& merge(const JsonLine& other);

    // "{...}" without a line end.
    [[nodiscard]] std::string text() const;

  private:
    std::unique_ptr<nlohmann::ordered_json> object_;
};

// The text as a JSON string literal, quotes included. UTF-8 passes through; control characters,
// quotes and backslashes are escaped, bytes that are not UTF-8 are replaced by U+FFFD.
[[nodiscard]] std::string JsonString(std::string_view text);

} // namespace strizh::line
