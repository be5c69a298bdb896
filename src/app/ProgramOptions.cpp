/*
 * Turns the command line into a ProgramOptions. The rule table pairs each option with its help
 * text and a function that stores the value and returns an error text or nothing; the same table
 * feeds both the parser and the help. Once parsing succeeds, a last check refuses
 * production-window options given without --job.
 */
#include "app/ProgramOptions.h"

#include <array>

namespace strizh::app {

namespace {

// The size is part of the type, so a new rule needs the 5 raised with it.
constexpr std::array<OptionRule<ProgramOptions>, 5> kRules = {{
    {"adapter", "ИДЕНТИФИКАТОР",
     "адаптер, с которым работает окно: номер\n"
     "в списке или идентификатор из\n"
     "strizh-cli --list-adapters (без параметра —\n"
     "первый найденный); с --job — адаптеры\n"
     "производства, параметр можно повторить\n"
     "(без него — все найденные)",
     "--adapter 001:002",
     [](ProgramOptions& options, const std::string& value) -> std::optional<std::string> {
         // Each use overwrites the single field but appends to the list: after "--adapter 1
         // --adapter 2", adapter is "2" and adapters holds "1", "2". Storing comes before the
         // check, so an empty value is kept as well as reported.
         options.adapter = value;
         options.adapters.push_back(value);
         return AdapterIdentityError(value);
     }},
    {"job", "ФАЙЛ",
     "окно производства по файлу задания\n"
     "(strizh-cli --save-job) вместо окна\n"
     "программатора",
     "--job board.json",
     [](ProgramOptions& options, const std::string& value) -> std::optional<std::string> {
         options.job = value;
         return JobFileError(value);
     }},
    NewLotRule<ProgramOptions>(),
    QuietRule<ProgramOptions>(),
    FullScreenRule<ProgramOptions>(),
}};

} // namespace

// Only emptiness is refused here; whether such an adapter exists is not looked at.
std::optional<std::string> AdapterIdentityError(const std::string& identity) {
    if (identity.empty()) {
        return "--adapter: пустой идентификатор; адаптеры и их идентификаторы перечисляет strizh-cli "
               "--list-adapters";
    }
    return std::nullopt;
}

std::optional<std::string> JobFileError(const std::string& file) {
    if (file.empty()) {
        return "--job: пустое имя файла задания; задание записывает strizh-cli --save-job";
    }
    return std::nullopt;
}

ProgramOptions ParseProgramOptions(const std::vector<std::string>& arguments) {
    // The programmer's window works with one adapter, the last one named, as it always has.
    ProgramOptions options = ParseWindowOptions<ProgramOptions>(arguments, kRules);
    // The first error wins. An empty --job also leaves options.job empty, so without this test a
    // --quiet beside it could replace the message about the file name.
    if (options.error.empty()) {
        if (std::optional<std::string> error = StationOptionWithoutJob(options)) {
            options.error = std::move(*error);
        }
    }
    return options;
}

std::string ProgramHelpText() {
    return WindowHelpText("strizh", "программатор СТРИЖ: окно программы или окно производства",
                          HelpLines<ProgramOptions>(kRules));
}

} // namespace strizh::app
