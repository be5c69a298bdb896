/*
 * Turns the command line of strizh-demo into DemoOptions and builds the help text, both from the
 * one table kRules. Each rule's function stores its value and returns nothing, or returns the
 * Russian error text. Checks that involve several options wait until the table has been worked
 * through, so the order in which options are typed does not matter to them. Each such check runs
 * only while options.error is empty, which keeps the first error found.
 */
#include "app/DemoOptions.h"

#include "app/ProgramOptions.h"
#include "app/QtText.h"
#include "chips/ChipModel.h"

#include <QString>

#include <algorithm>
#include <array>
#include <charconv>

namespace strizh::app {

namespace {

// A chip list text or the name on the chip, in any letter case, "ЛМ" also in Latin letters, or
// the position in the list.
std::optional<int> ChipPosition(const std::string& text) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Only a text that is a number to its last character counts as a position: "3" is one, while
    // "8x" goes on to the names. A negative number, or one at or past kChipCount, is refused here
    // without trying the names.
    if (error == std::errc() && end == text.data() + text.size()) {
        return number >= 0 && number < chips::kChipCount ? std::optional<int>(number) : std::nullopt;
    }
    QString name = QString::fromStdString(text);
    // Only the two leading letters change: "lm201" becomes "ЛМ201", and the comparison below
    // ignores case.
    if (name.startsWith(QStringLiteral("LM"), Qt::CaseInsensitive)) {
        name.replace(0, 2, QStringLiteral("ЛМ"));
    }
    for (const chips::ChipModel& chip : chips::chipCatalogue()) {
        // Each spelling is compared whole, so a partial name finds nothing.
        for (std::string_view spelling : {chip.listText, chip.labelText}) {
            if (name.compare(ToQString(spelling), Qt::CaseInsensitive) == 0) {
                return chip.index;
            }
        }
    }
    return std::nullopt;
}

// The help and error texts below spell these limits out as digits, so a changed limit needs them
// changed too.
constexpr int kMostAdapters = 16;
constexpr int kMostLatencyMs = 10000;
constexpr int kMostFaultyEvery = 10000;
constexpr int kMostSwapTimeMs = 60000;

// A whole number from `least` to `most`, the whole text and nothing else.
std::optional<int> NumberIn(const std::string& text, int least, int most) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars stops at the first character that does not fit a number, so "12x" fails on the
    // end check; an empty text, or a number too large for int, fails on the error code.
    if (error != std::errc() || end != text.data() + text.size() || number < least || number > most) {
        return std::nullopt;
    }
    return number;
}

// The simulated operator's options, which only the production window has; and the programmer
// window's choices, which a job makes instead: the job names the chip, and every simulated adapter
// has its tile and gets chip after chip from the operator.
using namespace std::string_view_literals;
// Names are spelled as in kRules, without dashes. The sv suffix makes the arrays hold string_view,
// the type IsOneOf takes.
constexpr std::array kOnlyWithJob = {"simulate-faulty"sv, "swap-time"sv};
constexpr std::array kNotWithJob = {"chip"sv, "empty-socket"sv, "no-adapter"sv, "adapter"sv};

// N is deduced, since the two lists differ in length.
template <std::size_t N> bool IsOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The first option given that does not go with the choice of window, as an error line.
std::optional<std::string> WindowChoiceError(const DemoOptions& options) {
    // An option in neither list, such as adapters or simulate-latency, passes this check with both
    // windows. Without a job, swap-time is an error; with one, chip is.
    for (const std::string& name : options.givenOptions) {
        if (options.job.empty() && IsOneOf(name, kOnlyWithJob)) {
            return "--" + name + " действует только с --job: это имитатор оператора окна производства";
        }
        if (!options.job.empty() && IsOneOf(name, kNotWithJob)) {
            return "--" + name +
                   " не сочетается с --job: в окне производства микросхему задаёт задание, а адаптеры — "
                   "--adapters";
        }
    }
    return std::nullopt;
}

// Eleven rules written here and three made by templates give 14. Raise the size along with a new
// rule, or the extra initializer does not compile; a size too large would leave empty rules at the
// end. A rule's function should not rely on another option having been read, since that one may
// come later on the command line.
constexpr std::array<OptionRule<DemoOptions>, 14> kRules = {{
    {"chip", "ИМЯ",
     "микросхема в панельке, регистр не важен:\n"
     "ЛМ101, Atmega16, Atmega8535, Atmega128, ЛМ102,\n"
     "ЛМ201, ЛМ202 (ЛМ можно писать латиницей)\n"
     "или номер от 0 до 6; по умолчанию ЛМ101",
     "--chip ЛМ201",
     [](DemoOptions& options, const std::string& value) -> std::optional<std::string> {
         const std::optional<int> position = ChipPosition(value);
         if (!position) {
             return "неизвестная микросхема «" + value +
                    "»: ЛМ101, Atmega16, Atmega8535, Atmega128, ЛМ102, ЛМ201, ЛМ202 или номер от 0 до 6";
         }
         options.chip = *position;
         return std::nullopt;
     }},
    {"empty-socket", "", "адаптер без микросхемы", "",
     [](DemoOptions& options, const std::string&) -> std::optional<std::string> {
         options.emptySocket = true;
         return std::nullopt;
     }},
    {"no-adapter", "", "на шине нет адаптера", "",
     [](DemoOptions& options, const std::string&) -> std::optional<std::string> {
         options.noAdapter = true;
         return std::nullopt;
     }},
    {"adapters", "N",
     "N адаптеров на шине (от 1 до 16),\n"
     "в каждом микросхема; их идентификаторы\n"
     "001:001, 001:002, ...",
     "--adapters 4",
     [](DemoOptions& options, const std::string& value) -> std::optional<std::string> {
         int count = 0;
         const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
         // Zero is refused: a bus without adapters is asked for with --no-adapter.
         if (error != std::errc() || end != value.data() + value.size() || count < 1 ||
             count > kMostAdapters) {
             return "--adapters ждёт число адаптеров от 1 до 16, а не «" + value + "»";
         }
         options.adapters = count;
         return std::nullopt;
     }},
    {"adapter", "ИДЕНТИФИКАТОР", "адаптер окна, как у strizh", "--adapter 001:002",
     [](DemoOptions& options, const std::string& value) -> std::optional<std::string> {
         options.adapter = value;
         return AdapterIdentityError(value);
     }},
    {"simulate-config", "БАЙТЫ",
     "конфигурационные байты каждой микросхемы:\n"
     "low=0xE4[,high=0xD9][,ext=0xFF], у ЛМ201\n"
     "и ЛМ202 один байт; не указанные — заводские",
     "--simulate-config low=0xE4",
     [](DemoOptions& options, const std::string& value) -> std::optional<std::string> {
         // The bytes a chip has depend on its family: read at the end, once --chip is known.
         options.simulatedConfig = value;
         return std::nullopt;
     }},
    {"simulate-board-clock", "none|ЧАСТОТА",
     "микросхема на плате со своим тактовым\n"
     "сигналом (8M, 32768, ...) или без него (none),\n"
     "а не в панельке, где XTAL1 — CLK адаптера",
     "--simulate-board-clock 8M",
     [](DemoOptions& options, const std::string& value) -> std::optional<std::string> {
         // The clock is written into options.simulated, the same object that later receives the
         // configuration bytes.
         if (std::string error; !sim::ParseBoardClock(value, options.simulated, error)) {
             return "--simulate-board-clock " + error;
         }
         return std::nullopt;
     }},
    {"simulate-latency", "МС",
     "задержка каждой передачи USB в миллисекундах\n"
     "(до 10000), чтобы видеть долгую операцию",
     "--simulate-latency 20",
     [](DemoOptions& options, const std::string& value) -> std::optional<std::string> {
         int milliseconds = 0;
         const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), milliseconds);
         // 0 is allowed and equals the default, no added wait.
         if (error != std::errc() || end != value.data() + value.size() || milliseconds < 0 ||
             milliseconds > kMostLatencyMs) {
             return "--simulate-latency ждёт миллисекунды от 0 до 10000, а не «" + value + "»";
         }
         options.latency = std::chrono::milliseconds(milliseconds);
         return std::nullopt;
     }},
    {"job", "ФАЙЛ",
     "окно производства по файлу задания\n"
     "(strizh-cli --save-job) на всех адаптерах\n"
     "--adapters; микросхемы в них меняет\n"
     "имитатор оператора",
     "--job board.json",
     [](DemoOptions& options, const std::string& value) -> std::optional<std::string> {
         // A non-empty job is what selects the production window, both in the checks here and in
         // main.
         options.job = value;
         return JobFileError(value);
     }},
    {"simulate-faulty", "N",
     "с --job: каждая N-я микросхема, которую\n"
     "приносит оператор, неисправна (бракуется)\n"
     "(до 10000; 0 — ни одна)",
     "--simulate-faulty 4",
     [](DemoOptions& options, const std::string& value) -> std::optional<std::string> {
         // 4 makes every fourth chip faulty; 0 passes because it means none.
         const std::optional<int> every = NumberIn(value, 0, kMostFaultyEvery);
         if (!every) {
             return "--simulate-faulty ждёт число от 0 до 10000, а не «" + value + "»";
         }
         options.faultyEvery = *every;
         return std::nullopt;
     }},
    {"swap-time", "МС",
     "с --job: сколько миллисекунд оператор\n"
     "меняет микросхему, от конца одной до\n"
     "следующей в панельке (до 60000;\n"
     "по умолчанию 1500)",
     "--swap-time 3000",
     [](DemoOptions& options, const std::string& value) -> std::optional<std::string> {
         // RunDemoStation takes half of this as its poll interval, but at least 10 ms: 3000 gives
         // 1500, 0 gives 10.
         const std::optional<int> milliseconds = NumberIn(value, 0, kMostSwapTimeMs);
         if (!milliseconds) {
             return "--swap-time ждёт миллисекунды от 0 до 60000, а не «" + value + "»";
         }
         options.swapTime = std::chrono::milliseconds(*milliseconds);
         return std::nullopt;
     }},
    NewLotRule<DemoOptions>(),
    QuietRule<DemoOptions>(),
    FullScreenRule<DemoOptions>(),
}};

} // namespace

DemoOptions ParseDemoOptions(const std::vector<std::string>& arguments) {
    DemoOptions options = ParseWindowOptions<DemoOptions>(arguments, kRules);
    if (options.error.empty()) {
        // Options that belong to the other window are looked at first: --swap-time 3000 without a
        // job is reported here, and StationOptionWithoutJob is then not asked.
        if (std::optional<std::string> error = WindowChoiceError(options)) {
            options.error = std::move(*error);
        } else if (std::optional<std::string> stationError = StationOptionWithoutJob(options)) {
            options.error = std::move(*stationError);
        }
    }
    // The chip's family decides how the bytes are read, so this waits for the final chip. With
    // --job the chip stays at its default 0 here, and RunDemoStation reads the text again for the
    // job's own chip.
    if (options.error.empty() && !options.simulatedConfig.empty()) {
        const bool mcs51 = chips::chipAt(options.chip).isMcs51();
        if (std::string error; !sim::ParseSimulatedConfig(options.simulatedConfig, mcs51, options.simulated, error)) {
            options.error = "--simulate-config " + error;
        }
    }
    return options;
}

std::string DemoHelpText() {
    return WindowHelpText("strizh-demo",
                          "учебное окно программатора СТРИЖ или окно производства на имитаторе адаптера",
                          HelpLines<DemoOptions>(kRules));
}

} // namespace strizh::app
