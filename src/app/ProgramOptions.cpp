#include "app/ProgramOptions.h"

#include <array>

namespace strizh::app {

namespace {

constexpr std::array<OptionRule<ProgramOptions>, 1> kRules = {{
    {"adapter", "ИДЕНТИФИКАТОР",
     "адаптер, с которым работает окно: номер\n"
     "в списке или идентификатор из\n"
     "strizh-cli --list-adapters (без параметра —\n"
     "первый найденный)",
     "--adapter 001:002",
     [](ProgramOptions& options, const std::string& value) -> std::optional<std::string> {
         options.adapter = value;
         return AdapterIdentityError(value);
     }},
}};

} // namespace

std::optional<std::string> AdapterIdentityError(const std::string& identity) {
    if (identity.empty()) {
        return "--adapter: пустой идентификатор; адаптеры и их идентификаторы перечисляет strizh-cli "
               "--list-adapters";
    }
    return std::nullopt;
}

ProgramOptions ParseProgramOptions(const std::vector<std::string>& arguments) {
    return ParseWindowOptions<ProgramOptions>(arguments, kRules);
}

std::string ProgramHelpText() {
    return WindowHelpText("strizh", "программатор СТРИЖ: окно программы", HelpLines<ProgramOptions>(kRules));
}

} // namespace strizh::app
