#include "app/ProgramOptions.h"

namespace strizh::app {

ProgramOptions ParseProgramOptions(const std::vector<std::string>& arguments) {
    ProgramOptions options;
    constexpr std::string_view kOption = "--adapter";
    for (std::size_t i = 0; i < arguments.size() && options.error.empty(); ++i) {
        const std::string& word = arguments[i];
        if (word == kOption) {
            if (i + 1 == arguments.size()) {
                options.error =
                    "--adapter ждёт адаптер: номер или идентификатор из strizh-cli --list-adapters";
                break;
            }
            options.adapter = arguments[++i];
        } else if (word.starts_with(std::string(kOption) + "=")) {
            options.adapter = word.substr(kOption.size() + 1);
        } else {
            options.error =
                "неизвестный параметр «" + word + "»: окно принимает только --adapter ИДЕНТИФИКАТОР";
        }
        if (options.error.empty() && options.adapter.empty()) {
            options.error = "--adapter: пустой идентификатор";
        }
    }
    return options;
}

} // namespace strizh::app
