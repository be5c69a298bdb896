/*
 * Turns a comma-separated text into configuration bytes, item by item. Each item is cut into name
 * and value, the form decides which byte the name stands for, and the caller's reader converts the
 * value. A failing item ends the work with no list at all, so a half-filled one is never returned.
 */
#include "chips/ConfigByteList.h"

namespace strizh::chips {
namespace {

// Names are Latin: ASCII letters are enough.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

} // namespace

std::optional<ConfigByteList> ParseConfigByteList(std::string_view text, ConfigByteListForm form,
                                                  ConfigByteValueReader readValue,
                                                  ConfigByteListError& error) {
    ConfigByteList list;
    std::size_t from = 0;
    // The end position itself still counts as an item, so a trailing comma gives an empty last
    // item, which fails as an unknown name in a list of named bytes.
    while (from <= text.size()) {
        const std::size_t comma = text.find(',', from);
        const std::string_view item =
            text.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
        from = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
        const std::size_t equals = item.find('=');
        const std::string name =
            equals == std::string_view::npos ? std::string() : Lower(item.substr(0, equals));
        const std::string_view valueText = equals == std::string_view::npos ? item : item.substr(equals + 1);

        std::optional<std::uint8_t>* target = nullptr;
        // The only place that writes `error`; after a success it still holds what the caller put
        // there.
        auto fail = [&](ConfigByteListFault fault) {
            error = {fault, name};
            return std::nullopt;
        };
        // Every accepted spelling goes to the same slot, so "0x1E,byte=0x1E" is refused as a
        // repeat.
        if (form.singleByte) {
            if (!name.empty() && name != "byte" && name != "low") {
                return fail(ConfigByteListFault::UnknownName);
            }
            target = &list.low;
        } else if (name == "low") {
            target = &list.low;
        } else if (name == "high") {
            target = &list.high;
        } else if (name == "ext" || name == "extended") {
            if (!form.extendedByte) {
                return fail(ConfigByteListFault::NoExtendedByte);
            }
            target = &list.extended;
        } else {
            return fail(ConfigByteListFault::UnknownName);
        }
        // Tested before the value is read, so a second item is reported as a repeat even when its
        // value is bad too.
        if (target->has_value()) {
            return fail(ConfigByteListFault::Repeated);
        }
        *target = readValue(valueText);
        if (!target->has_value()) {
            return fail(ConfigByteListFault::BadValue);
        }
    }
    // Bytes the text did not name stay empty; a caller that needs them must check.
    return list;
}

} // namespace strizh::chips
