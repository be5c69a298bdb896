#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace strizh::app {

// What the command line of a window program (strizh, strizh-demo) asks besides its own options.
struct CommandLineRequest {
    bool help = false;    // -h, --help
    bool version = false; // --version
    std::string error;    // empty when the arguments were understood
    // The toolkit's -platform NAME and -display NAME, if given: whether the window finds a
    // display depends on them.
    std::string toolkitPlatform;
    std::string toolkitDisplay;
    // The program's own options given, without "--", in their order: for the checks of which
    // options go together, made once every word is read.
    std::vector<std::string> givenOptions;
};

// One option of a window program: `--name`, or `--name VALUE` and `--name=VALUE`. `apply` sets
// what the option means in the program's options and returns an error line, or nothing.
template <typename Options> struct OptionRule {
    std::string_view name;      // without "--"
    std::string_view valueName; // empty: the option takes no value
    std::string_view help;      // what --help says of it; "\n" starts another line
    std::string_view example;   // shown at the right of the help's last line; may be empty
    std::optional<std::string> (*apply)(Options& options, const std::string& value);
};

// The words of argv after the program's name.
[[nodiscard]] std::vector<std::string> ArgumentsOf(int argc, char** argv);

// How one word of the command line is to be read, before any window exists.
struct WordMeaning {
    enum class Kind { Help, Version, Option, Toolkit, Unknown } kind;
    std::string_view name;                  // Option: the name without "--"
    std::optional<std::string> inlineValue; // Option: the text after "=", if any
    bool toolkitTakesValue = false;         // Toolkit: the next word is its value
};
[[nodiscard]] WordMeaning ReadWord(const std::string& word);

[[nodiscard]] std::string UnknownWordError(const std::string& word);

// Reads the arguments (without the program's name) by the rules. The toolkit's own options
// (-platform NAME, -style NAME, -reverse, ...) are left to it: QApplication takes them later.
template <typename Options>
[[nodiscard]] Options ParseWindowOptions(const std::vector<std::string>& arguments,
                                         std::span<const OptionRule<Options>> rules) {
    Options options;
    for (std::size_t i = 0; i < arguments.size() && options.error.empty(); ++i) {
        const WordMeaning meaning = ReadWord(arguments[i]);
        switch (meaning.kind) {
        case WordMeaning::Kind::Help:
            options.help = true;
            break;
        case WordMeaning::Kind::Version:
            options.version = true;
            break;
        case WordMeaning::Kind::Unknown:
            options.error = UnknownWordError(arguments[i]);
            break;
        case WordMeaning::Kind::Toolkit:
            if (meaning.toolkitTakesValue && i + 1 < arguments.size()) {
                ++i;
                if (meaning.name == "platform") {
                    options.toolkitPlatform = arguments[i];
                } else if (meaning.name == "display") {
                    options.toolkitDisplay = arguments[i];
                }
            }
            break;
        case WordMeaning::Kind::Option: {
            const OptionRule<Options>* rule = nullptr;
            for (const OptionRule<Options>& candidate : rules) {
                if (candidate.name == meaning.name) {
                    rule = &candidate;
                    break;
                }
            }
            if (rule == nullptr) {
                options.error = UnknownWordError(arguments[i]);
                break;
            }
            std::string value;
            if (rule->valueName.empty()) {
                if (meaning.inlineValue) {
                    options.error = "--" + std::string(rule->name) + " не принимает значения";
                    break;
                }
            } else if (meaning.inlineValue) {
                value = *meaning.inlineValue;
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                options.error =
                    "--" + std::string(rule->name) + " ждёт значение " + std::string(rule->valueName);
                break;
            }
            options.givenOptions.emplace_back(rule->name);
            if (std::optional<std::string> error = rule->apply(options, value)) {
                options.error = std::move(*error);
            }
            break;
        }
        }
    }
    return options;
}

// One line of --help for an option: its words ("--chip ИМЯ") and what it does.
struct HelpLine {
    std::string words;
    std::string_view text;
    std::string_view example;
};

template <typename Options>
[[nodiscard]] std::vector<HelpLine> HelpLines(std::span<const OptionRule<Options>> rules) {
    std::vector<HelpLine> lines;
    for (const OptionRule<Options>& rule : rules) {
        std::string words = "--" + std::string(rule.name);
        if (!rule.valueName.empty()) {
            words += " " + std::string(rule.valueName);
        }
        lines.push_back({words, rule.help, rule.example});
    }
    return lines;
}

// The whole --help text: the heading, the usage line, the options (then -h and --version) and
// the exit codes, laid out as strizh-cli --help is.
[[nodiscard]] std::string WindowHelpText(std::string_view program, std::string_view heading,
                                         const std::vector<HelpLine>& options);

// The version line --version prints: "strizh-demo 1.7".
[[nodiscard]] std::string VersionLine(std::string_view program);

// Answers what needs no window: --help and --version (exit 0), an argument not understood
// (exit 2) and no display for the window to open on (exit 1), each on the standard streams.
// Nothing: the window may be built.
[[nodiscard]] std::optional<int>
AnswerWithoutWindow(std::string_view program, const CommandLineRequest& request, const std::string& helpText);

} // namespace strizh::app
