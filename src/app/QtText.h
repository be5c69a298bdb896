#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

// Text crossing between the engine (UTF-8) and Qt.
namespace strizh::app {

inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The path a dialog returned, as the engine takes it: none when the dialog was cancelled.
inline std::optional<std::string> ToEnginePath(const std::optional<QString>& path) {
    if (!path) {
        return std::nullopt;
    }
    return path->toStdString();
}

} // namespace strizh::app
