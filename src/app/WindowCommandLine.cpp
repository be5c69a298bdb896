/*
 * Sorts command-line words, lays out the help text and answers requests that need no window.
 * ReadWord judges one word at a time, and its result tells the caller whether the next word
 * belongs to it. Once the words have been gathered into a CommandLineRequest, AnswerWithoutWindow
 * either prints an answer and returns an exit code or returns nullopt, which lets the program go
 * on to its window.
 */
#include "app/WindowCommandLine.h"

#include "app/DisplayCheck.h"

#include <array>
#include <cstdio>

namespace strizh::app {

namespace {

#ifndef STRIZH_VERSION
#error "STRIZH_VERSION names the project's version"
#endif

// The toolkit's own options, which QApplication (and its xcb platform) takes out of the
// arguments; each also with two dashes.
using namespace std::string_view_literals;
// Names stand without dashes because ReadWord strips them before comparing.
constexpr std::array kToolkitOptionsWithValue = {"platform"sv,        "platformpluginpath"sv,
                                                 "platformtheme"sv,   "plugin"sv,
                                                 "qwindowgeometry"sv, "geometry"sv,
                                                 "qwindowtitle"sv,    "title"sv,
                                                 "qwindowicon"sv,     "icon"sv,
                                                 "display"sv,         "name"sv,
                                                 "visual"sv,          "session"sv,
                                                 "style"sv,           "stylesheet"sv,
                                                 "qmljsdebugger"sv};
constexpr std::array kToolkitFlags = {"reverse"sv, "widgetcount"sv, "sync"sv,
                                      "nograb"sv,  "dograb"sv,      "testability"sv};

template <std::size_t N> bool IsOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    for (std::string_view known : names) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

// Where the text of an option and its example start in the help.
constexpr std::size_t kTextColumn = 32;
constexpr std::size_t kExampleColumn = 66;

// Columns a text takes on a terminal: Cyrillic letters take two bytes each but one column.
std::size_t Columns(std::string_view text) {
    // In UTF-8 each byte after a character's first has the form 10xxxxxx and is not counted, so
    // "версия" is 12 bytes but 6 columns.
    std::size_t columns = 0;
    for (const char c : text) {
        columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return columns;
}

// Pads `line` with spaces up to `column`, on a line of its own when it already reaches it.
void PadTo(std::string& line, std::size_t column) {
    const std::size_t lineStart = line.rfind('\n') == std::string::npos ? 0 : line.rfind('\n') + 1;
    std::size_t columns = Columns(std::string_view(line).substr(lineStart));
    // At least two spaces must separate the texts. For column 32, a line of 30 columns is padded
    // by two, while one of 31 moves on to a new line and is padded by 32.
    if (columns + 2 > column) {
        line += "\n";
        columns = 0;
    }
    line.append(column - columns, ' ');
}

// One option in the help, laid out as in strizh-cli --help: its words, then its text from
// kTextColumn on, its further lines under its first, and its example at the right.
std::string HelpEntry(const HelpLine& option) {
    // Six spaces place a long option under the long form in "  -h, --help", whose second word also
    // starts at column 6.
    std::string entry = (option.words.starts_with("--") ? "      " : "  ") + option.words;
    std::string_view rest = option.text;
    // Each pass emits one line of the text and its newline, so the next PadTo starts from column
    // 0. The last line is left open so that the example can join it.
    for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
        PadTo(entry, kTextColumn);
        entry += std::string(rest.substr(0, end)) + "\n";
        rest = rest.substr(end + 1);
    }
    PadTo(entry, kTextColumn);
    entry += std::string(rest);
    if (!option.example.empty()) {
        PadTo(entry, kExampleColumn);
        entry += std::string(option.example);
    }
    return entry + "\n";
}

} // namespace

std::vector<std::string> ArgumentsOf(int argc, char** argv) {
    // Skips the program's name. The test also covers an argc of 0, where argv + 1 would lie past
    // the end.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

WordMeaning ReadWord(const std::string& word) {
    if (word == "-h" || word == "--help") {
        return {.kind = WordMeaning::Kind::Help, .name = {}, .inlineValue = {}};
    }
    if (word == "--version") {
        return {.kind = WordMeaning::Kind::Version, .name = {}, .inlineValue = {}};
    }
    // An empty word, a lone "-" and a word without a leading dash all end here.
    if (word.size() < 2 || word[0] != '-') {
        return {.kind = WordMeaning::Kind::Unknown, .name = {}, .inlineValue = {}};
    }
    const bool twoDashes = word[1] == '-';
    std::string_view name = std::string_view(word).substr(twoDashes ? 2 : 1);
    std::optional<std::string> inlineValue;
    // Only the first '=' splits, so "-title=a=b" gives the name "title" and the value "a=b". With
    // nothing after the sign the value is present but empty, which differs from having none.
    if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
        inlineValue = std::string(name.substr(equals + 1));
        name = name.substr(0, equals);
    }
    // "-style=fusion" takes its value with it; "-style fusion" the next word.
    if (IsOneOf(name, kToolkitOptionsWithValue)) {
        // toolkitTakesValue tells the caller that the next word is this option's value and must
        // not be read as a parameter.
        return {.kind = WordMeaning::Kind::Toolkit,
                .name = name,
                .inlineValue = inlineValue,
                .toolkitTakesValue = !inlineValue};
    }
    // A flag with a value is not the toolkit's: "-sync=1" comes out as Unknown, and "--sync=1" as
    // an Option named "sync".
    if (IsOneOf(name, kToolkitFlags) && !inlineValue) {
        return {.kind = WordMeaning::Kind::Toolkit, .name = name, .inlineValue = {}};
    }
    // The program's own options need two dashes, and a bare "--" has no name.
    if (!twoDashes || name.empty()) {
        return {.kind = WordMeaning::Kind::Unknown, .name = {}, .inlineValue = {}};
    }
    // Option says only that the word has the right form; whether the program has such an option is
    // not checked here.
    return {.kind = WordMeaning::Kind::Option, .name = name, .inlineValue = inlineValue};
}

std::string UnknownWordError(const std::string& word) {
    return "неизвестный параметр «" + word + "» (параметры перечисляет --help)";
}

std::string WindowHelpText(std::string_view program, std::string_view heading,
                           const std::vector<HelpLine>& options) {
    std::string text = std::string(program) + " — " + std::string(heading) + "\n\nИспользование:\n  " +
                       std::string(program) + " [параметры]\n\nПараметры:\n";
    for (const HelpLine& option : options) {
        text += HelpEntry(option);
    }
    // These two are added for every program, so callers leave them out of `options`.
    text += HelpEntry({"-h, --help", "эта справка", {}});
    text += HelpEntry({"--version", "версия", {}});
    // These codes must stay in step with what AnswerWithoutWindow returns.
    text += "\nКоды выхода:\n"
            "  0  окно закрыто\n"
            "  1  нет графического дисплея: окну негде открыться\n"
            "  2  неверные параметры, задание (--job), которое нельзя прочитать,\n"
            "     файлы которого изменились или которому отказано до первой микросхемы\n";
    return text;
}

std::string VersionLine(std::string_view program) {
    return std::string(program) + " " + STRIZH_VERSION + "\n";
}

std::optional<int> AnswerWithoutWindow(std::string_view program, const CommandLineRequest& request,
                                       const std::string& helpText) {
    // A string_view need not end in a null character, which %s requires.
    const std::string name(program);
    // An error outranks the rest: a request that has both error and help set prints the error and
    // returns 2.
    if (!request.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), request.error.c_str());
        return 2;
    }
    if (request.help) {
        std::fputs(helpText.c_str(), stdout);
        return 0;
    }
    if (request.version) {
        std::fputs(VersionLine(program).c_str(), stdout);
        return 0;
    }
    // Tested last, so help and version are still answered where no display exists.
    if (DisplayMissing(request.toolkitPlatform, request.toolkitDisplay)) {
        std::fputs(NoDisplayLine(program, {}).c_str(), stderr);
        return 1;
    }
    return std::nullopt;
}

} // namespace strizh::app
