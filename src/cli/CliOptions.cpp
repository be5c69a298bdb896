/*
 * Turns the argument list into CliOptions or one error text, without looking at the chip or
 * opening a file. ParseCommandLine takes one word per round, reduces it to a long option name with
 * an optional attached value, tries the action table first and then the chain of other options.
 * Single settings are overwritten when an option is repeated, while actions, adapters and the list
 * of given names grow in the order typed. The two lambdas in the loop share the cursor and the
 * error with it, so a value they take is not seen again as an option.
 */
#include "cli/CliOptions.h"

#include "cli/NamesAndValues.h"
#include "shiftreport/ShiftFigures.h"

#include <array>

namespace strizh::cli {
namespace {

enum class Argument { None, Required, Optional };

struct ActionOption {
    ActionKind kind;
    Argument argument;
};

// Holds the argument rule and not the spelling: the option name comes from ActionName. The size in
// the type must grow with a new row.
constexpr std::array<ActionOption, 19> kActionOptions = {{
    {ActionKind::Erase, Argument::None},
    {ActionKind::WriteFlash, Argument::Required},
    {ActionKind::VerifyFlash, Argument::Optional},
    {ActionKind::ReadFlash, Argument::Required},
    {ActionKind::WriteEeprom, Argument::Required},
    {ActionKind::VerifyEeprom, Argument::Optional},
    {ActionKind::ReadEeprom, Argument::Required},
    {ActionKind::WriteUserPage, Argument::Required},
    {ActionKind::VerifyUserPage, Argument::Optional},
    {ActionKind::ReadUserPage, Argument::Required},
    {ActionKind::ReadConfig, Argument::None},
    {ActionKind::WriteConfig, Argument::Required},
    {ActionKind::VerifyConfig, Argument::Optional},
    {ActionKind::ReadLock, Argument::None},
    {ActionKind::WriteLock, Argument::Required},
    {ActionKind::VerifyLock, Argument::Optional},
    {ActionKind::Signature, Argument::None},
    {ActionKind::Reset, Argument::None},
    {ActionKind::Program, Argument::Required},
}};

// The pointer leads into the constant table, so it stays valid; null means the name is not an
// action and the parser goes on to the other options.
const ActionOption* FindAction(std::string_view name) {
    for (const ActionOption& option : kActionOptions) {
        if (ActionName(option.kind) == name) {
            return &option;
        }
    }
    return nullptr;
}

// Walks the arguments; an option's value is "=value" or the next argument.
class Cursor {
  public:
    // Keeps a reference, and the views it hands out point into the caller's strings, so the vector
    // must outlive the cursor and stay unchanged.
    explicit Cursor(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    [[nodiscard]] bool done() const { return next_ >= arguments_.size(); }
    // Does not check the end: callers ask done() or peek() first.
    std::string_view take() { return arguments_[next_++]; }
    [[nodiscard]] std::optional<std::string_view> peek() const {
        if (done()) {
            return std::nullopt;
        }
        return std::string_view(arguments_[next_]);
    }

  private:
    const std::vector<std::string>& arguments_;
    std::size_t next_ = 0;
};

// Checks shape and ranges, not the calendar: 2026-02-31 passes, 2026-13-01 does not. The length
// test comes first because the indexing below relies on ten characters.
bool IsIsoDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    const int month = (text[5] - '0') * 10 + (text[6] - '0');
    const int day = (text[8] - '0') * 10 + (text[9] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

std::string Quoted(std::string_view text) {
    return "«" + std::string(text) + "»";
}

} // namespace

// Writes to error just on failure, so the caller can pass in its own error string. "0x1FF0:4:1"
// gives address 8176, length 4, start 1 and the default step 1.
std::optional<line::SerialSpec> ParseSerialSpec(std::string_view text, std::string& error) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    // Empty parts are kept, so the number of parts is the number of colons plus one: "1::2" has
    // three, the middle one empty, and it is left to ParseNumber to judge.
    while (true) {
        const std::size_t colon = text.find(':', from);
        parts.push_back(
            text.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from));
        if (colon == std::string_view::npos) {
            break;
        }
        from = colon + 1;
    }
    if (parts.size() < 3 || parts.size() > 4) {
        error = "--serial ждёт АДРЕС:ДЛИНА:НАЧАЛО[:ШАГ], например 0x1FF0:4:1";
        return std::nullopt;
    }
    const auto address = ParseNumber(parts[0]);
    const auto length = ParseNumber(parts[1]);
    const auto start = ParseNumber(parts[2]);
    const auto step = parts.size() == 4 ? ParseNumber(parts[3]) : std::optional<std::uint64_t>(1);
    // Tested before the range checks because those dereference the optionals.
    if (!address || !length || !start || !step) {
        error = "--serial: не число в " + Quoted(text);
        return std::nullopt;
    }
    if (*length < 1 || *length > 8) {
        error = "--serial: длина номера от 1 до 8 байт";
        return std::nullopt;
    }
    if (*step == 0) {
        error = "--serial: шаг не может быть нулём";
        return std::nullopt;
    }
    // Keeps the address within 24 bits, which also makes the narrowing to 32 bits below lossless.
    if (*address > 0xFFFFFF) {
        error = "--serial: адрес вне памяти";
        return std::nullopt;
    }
    line::SerialSpec spec;
    spec.address = static_cast<std::uint32_t>(*address);
    spec.length = static_cast<int>(*length);
    spec.start = *start;
    spec.step = *step;
    return spec;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine parsed;
    CliOptions& options = parsed.options;
    std::string& error = parsed.error;
    Cursor cursor(arguments);

    // The loop ends after the first argument that leaves an error. What was read up to then stays
    // in the result, so a caller must look at the error before using the options.
    while (!cursor.done() && error.empty()) {
        const std::string_view word = cursor.take();
        std::string_view name;
        std::optional<std::string_view> attached; // the text after "="
        if (word.starts_with("--")) {
            name = word.substr(2);
            // Splits at the first "=" and no other: "--journal=a=b" is the option journal with the
            // value "a=b". The value is cut out before the name is shortened, since both come from
            // the same view.
            if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
                attached = name.substr(equals + 1);
                name = name.substr(0, equals);
            }
        } else if (word == "-c") {
            // Short forms are matched as whole words and become the long name, so everything
            // below, the given list included, knows one spelling. "-q=1" matches none of them and
            // is refused.
            name = "chip";
        } else if (word == "-q") {
            name = "quiet";
        } else if (word == "-k") {
            name = "keep-going";
        } else if (word == "-h") {
            name = "help";
        } else if (word.starts_with("-") && word.size() > 1) {
            error = "неизвестный параметр " + Quoted(word);
            break;
        } else {
            // A lone "-" also ends here, because the branch above asks for more than one
            // character.
            error = "лишний аргумент " + Quoted(word) +
                    ": действия задаются параметрами, например --write-flash " + std::string(word);
            break;
        }

        // Recorded before the name is recognised or its value read, so an unknown name is listed
        // too, and a repeated option is listed each time.
        parsed.options.given.emplace_back(name);

        // The value of an option that needs one.
        auto value = [&]() -> std::optional<std::string> {
            // An attached value wins and may be empty; an option that cannot use an empty one
            // tests for it itself. Otherwise the next word is consumed whatever it begins with, so
            // "--chip --quiet" makes "--quiet" the chip.
            if (attached) {
                return std::string(*attached);
            }
            if (cursor.done()) {
                error = "--" + std::string(name) + " ждёт значение";
                return std::nullopt;
            }
            return std::string(cursor.take());
        };
        // Sets the error but does not leave the branch: the flag after the call is still set, and
        // the error ends the loop.
        auto noValue = [&]() {
            if (attached) {
                error = "--" + std::string(name) + " не принимает значения";
            }
        };

        if (const ActionOption* action = FindAction(name)) {
            ActionRequest request{action->kind, {}};
            // Three argument rules: None refuses "=value", Required takes the attached or next
            // word, and Optional falls through to the two branches below. An Optional action with
            // neither keeps an empty argument.
            if (action->argument == Argument::None) {
                noValue();
            } else if (action->argument == Argument::Required) {
                if (auto text = value()) {
                    request.argument = *text;
                }
            } else if (attached) {
                request.argument = std::string(*attached);
            } else if (auto next = cursor.peek(); next && !next->starts_with("-")) {
                // The word was only peeked at before, so an option that follows stays in place for
                // the next round.
                request.argument = std::string(cursor.take());
            }
            // Only the attached form is tested: "--verify-flash=" is refused, while plain
            // "--verify-flash" is valid and means no argument was given.
            if (action->argument != Argument::None && attached && attached->empty()) {
                error = "--" + std::string(name) + ": пустое значение";
            }
            // The list keeps the typed order and repeats, which is the order the actions run in.
            options.actions.push_back(std::move(request));
        } else if (name == "chip") {
            if (auto text = value()) {
                options.chip = *text;
            }
        } else if (name == "isp") {
            if (auto text = value()) {
                options.isp = *text;
            }
        } else if (name == "clk") {
            if (auto text = value()) {
                options.clk = *text;
            }
        } else if (name == "simulate") {
            options.simulate = true;
            // Only "=value" names a chip here. In "--simulate X" the X is left for the next round
            // and refused as a stray argument.
            options.simulateChip = attached ? std::string(*attached) : std::string();
        } else if (name == "simulate-latency" || name == "simulate-faulty" ||
                   name == "simulate-erase-fails") {
            if (auto text = value()) {
                const auto number = ParseNumber(*text);
                // Latency may be 0, the two "every n-th" options start at 1, and the limit of
                // 10000 holds for all three, so the cast to int below cannot overflow. The nested
                // conditional then picks the field to assign.
                const bool every = name != "simulate-latency";
                if (!number || *number > 10000 || (every && *number < 1)) {
                    error = "--" + std::string(name) +
                            (every ? " ждёт число от 1" : " ждёт миллисекунды, до 10000");
                } else {
                    (name == "simulate-latency"  ? options.simulateLatencyMs
                     : name == "simulate-faulty" ? options.simulateFaultyEvery
                                                 : options.simulateEraseFailsEvery) =
                        static_cast<int>(*number);
                }
            }
        } else if (name == "simulate-seed") {
            if (auto text = value()) {
                // No range is imposed, so 0 is a seed like any other; the optional tells it apart
                // from no seed given.
                if (const auto number = ParseNumber(*text)) {
                    options.simulateSeed = *number;
                } else {
                    error = "--simulate-seed ждёт число, а не «" + *text + "»";
                }
            }
        } else if (name == "simulate-real-time") {
            noValue();
            options.simulateRealTime = true;
        } else if (name == "simulate-config" || name == "simulate-board-clock") {
            if (auto text = value()) {
                (name == "simulate-config" ? options.simulateConfig : options.simulateBoardClock) = *text;
            }
        } else if (name == "simulate-adapters") {
            if (auto text = value()) {
                const auto number = ParseNumber(*text);
                // The limits also keep 0 free to mean that the option was not given.
                if (!number || *number < 1 || *number > kMostSimulatedAdapters) {
                    error = "--simulate-adapters ждёт число адаптеров от 1 до " +
                            std::to_string(kMostSimulatedAdapters);
                } else {
                    options.simulateAdapters = static_cast<int>(*number);
                }
            }
        } else if (name == "list-adapters") {
            noValue();
            options.listAdapters = true;
        } else if (name == "diagnose") {
            noValue();
            options.diagnose = true;
        } else if (name == "gang") {
            noValue();
            options.gang = true;
        } else if (name == "adapter") {
            if (auto text = value()) {
                std::size_t from = 0;
                // Cuts the value at commas: "A,B" adds A and B, while "A,,B" or a trailing comma
                // yields an empty piece, whose error stops the loop. A second --adapter adds to
                // the list and does not replace it.
                while (error.empty()) {
                    const std::size_t comma = text->find(',', from);
                    const std::string one =
                        text->substr(from, comma == std::string::npos ? comma : comma - from);
                    if (one.empty()) {
                        error = "--adapter: пустое имя адаптера в «" + *text + "»";
                    }
                    options.adapters.push_back(one);
                    if (comma == std::string::npos) {
                        break;
                    }
                    from = comma + 1;
                }
            }
        } else if (name == "keep-going") {
            noValue();
            options.keepGoing = true;
        } else if (name == "quiet") {
            noValue();
            options.quiet = true;
        } else if (name == "json") {
            noValue();
            options.json = true;
        } else if (name == "repeat") {
            noValue();
            options.repeat = true;
        } else if (name == "count") {
            if (auto text = value()) {
                const auto number = ParseNumber(*text);
                // The upper limit fits a 32-bit long, so the cast below holds where long is no
                // wider than int.
                if (!number || *number < 1 || *number > 1000000000) {
                    error = "--count ждёт число микросхем, не меньше 1";
                } else {
                    options.count = static_cast<long>(*number);
                }
            }
        } else if (name == "lot") {
            if (auto text = value()) {
                const auto number = ParseNumber(*text);
                if (!number || *number < 1 || *number > 1000000000) {
                    error = "--lot ждёт число годных микросхем в партии, не меньше 1";
                } else {
                    options.lot = static_cast<long>(*number);
                }
            }
        } else if (name == "new-lot") {
            noValue();
            options.newLot = true;
        } else if (name == "journal") {
            if (auto text = value()) {
                options.journal = *text;
                // An empty name has to be refused here, because an empty journal field is also
                // what a command line without the option leaves.
                if (options.journal.empty()) {
                    error = "--journal: пустое имя файла";
                }
            }
        } else if (name == "serial") {
            if (auto text = value()) {
                // The error passed in is the one the loop tests, so a bad specification ends the
                // parsing with ParseSerialSpec's own message.
                options.serial = ParseSerialSpec(*text, error);
            }
        } else if (name == "serial-in") {
            if (auto text = value()) {
                // The words are compared in lower case after folding; anything else is an error
                // and leaves serialIn as it was.
                const std::string folded = FoldCase(*text);
                if (folded == "flash") {
                    options.serialIn = SerialMemory::Flash;
                } else if (folded == "eeprom") {
                    options.serialIn = SerialMemory::Eeprom;
                } else if (folded == "userpage") {
                    options.serialIn = SerialMemory::UserPage;
                } else {
                    error = "--serial-in: flash, eeprom или userpage";
                }
            }
        } else if (name == "db" || name == "station" || name == "spool") {
            if (auto text = value()) {
                // Empty is the default of these three fields, so an empty value could not be told
                // from an option that was not given.
                if (text->empty()) {
                    error = "--" + std::string(name) + ": пустое значение";
                }
                (name == "db" ? options.db : name == "station" ? options.station : options.spool) = *text;
            }
        } else if (name == "job" || name == "save-job" || name == "job-name" || name == "release-job") {
            if (auto text = value()) {
                // The same rule for the job options. The assignment below still runs after an
                // error, which does no harm because the loop then ends.
                if (text->empty()) {
                    error = "--" + std::string(name) + ": пустое значение";
                }
                (name == "job"           ? options.job
                 : name == "save-job"    ? options.saveJob
                 : name == "release-job" ? options.releaseJob
                                         : options.jobName) = *text;
            }
        } else if (name == "report") {
            noValue();
            options.report = true;
        } else if (name == "since" || name == "until") {
            if (auto text = value()) {
                // Either form is accepted, a plain date or a time that IsReportTime takes, and the
                // text is stored as typed. The two ends of the period are not compared with each
                // other here.
                if (!IsIsoDate(*text) && !shiftreport::IsReportTime(*text)) {
                    error = "--" + std::string(name) +
                            " ждёт дату ГГГГ-ММ-ДД или время ГГГГ-ММ-ДДTЧЧ:ММ, например 2026-12-01T08:00";
                }
                (name == "since" ? options.since : options.until) = *text;
            }
        } else if (name == "html" || name == "job-id") {
            if (auto text = value()) {
                if (text->empty()) {
                    error = "--" + std::string(name) + ": пустое значение";
                }
                (name == "html" ? options.html : options.jobId) = *text;
            }
        } else if (name == "expect-signature") {
            if (auto text = value()) {
                // Kept as typed: the bytes are not parsed at this point, so a malformed signature
                // gives no error here.
                options.expectSignature = *text;
            }
        } else if (name == "verify-mode") {
            if (auto text = value()) {
                const std::string folded = FoldCase(*text);
                if (folded == "ranges") {
                    options.verifyMode = VerifyMode::Ranges;
                } else if (folded == "whole") {
                    options.verifyMode = VerifyMode::Whole;
                } else {
                    error = "--verify-mode: ranges или whole";
                }
            }
        } else if (name == "force") {
            noValue();
            options.force = true;
        } else if (name == "target") {
            if (auto text = value()) {
                options.target = *text;
            }
        } else if (name == "board-clock") {
            if (auto text = value()) {
                options.boardClock = *text;
            }
        } else if (name == "allow-clock-change") {
            noValue();
            options.allowClockChange = true;
        } else if (name == "help") {
            noValue();
            options.help = true;
        } else if (name == "version") {
            noValue();
            options.version = true;
        } else {
            // Reached when the name is neither an action nor one of the options above. The message
            // quotes the whole word, including any "=value", as the user typed it.
            error = "неизвестный параметр " + Quoted(word);
        }
    }
    // Each option has been checked on its own and not against the others, so an empty error does
    // not mean that the combination makes sense. An empty argument list also ends here, with
    // default options and no error.
    return parsed;
}

} // namespace strizh::cli
