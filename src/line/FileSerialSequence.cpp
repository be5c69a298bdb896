/*
 * Hands out serial numbers and keeps what became of them in a text file. A changing call copies
 * state_ under the mutex, edits the copy and passes it to store, which replaces the file first and
 * memory second. A number goes from free or next into in-work on reserve; it then leaves on
 * commitPassed, goes back to free on returnFailed, or ends in burned. burnUnknown burns whatever
 * is in work, numbers reserved by this object included, so it must run before the first reserve.
 */
#include "line/FileSerialSequence.h"

#include "images/FilePieces.h"
#include "images/ReplaceFile.h"
#include "line/NumberText.h"

#include <filesystem>
#include <sstream>

namespace strizh::line {
namespace {

// Free and burned numbers stay few in practice; a file far beyond that is no state file.
constexpr std::size_t kMostStateBytes = 1 << 20;

// An empty set adds no line at all, and a set iterates in ascending order: free {7, 3} becomes
// "free 3 7".
void AppendNumbers(std::string& text, std::string_view name, const std::set<std::uint64_t>& numbers) {
    if (numbers.empty()) {
        return;
    }
    text += name;
    for (const std::uint64_t number : numbers) {
        text += " " + std::to_string(number);
    }
    text += "\n";
}

// The result is a view into the caller's text, not a copy. Dropping '\r' at the end lets a file
// with Windows line ends read the same.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    return text;
}

} // namespace

std::string FormatSerialState(const SerialFileState& state) {
    std::string text = std::to_string(state.next) + "\n";
    AppendNumbers(text, "free", state.free);
    AppendNumbers(text, "burned", state.burned);
    AppendNumbers(text, "in-work", state.inWork);
    return text;
}

// `error` must come in empty, since the loop runs only while it is. After a fault the returned
// state may be half filled and must not be used.
SerialFileState ParseSerialState(std::string_view text, std::string& error) {
    SerialFileState state;
    bool haveNext = false;
    std::size_t from = 0;
    while (from <= text.size() && error.empty()) {
        // The last line may lack its newline: find then gives npos, which min cuts to the text's
        // size, and from = end + 1 passes the size and ends the loop.
        const std::size_t end = std::min(text.find('\n', from), text.size());
        const std::string_view line = Trimmed(text.substr(from, end - from));
        from = end + 1;
        if (line.empty()) {
            continue;
        }
        if (!haveNext) {
            const auto next = ParseNumber(line);
            if (!next) {
                error = "первая строка не число";
                break;
            }
            state.next = *next;
            haveNext = true;
            continue;
        }
        std::istringstream words{std::string(line)};
        std::string name;
        words >> name;
        // A name that appears on two lines adds to the same set, and a repeated number is stored
        // once.
        std::set<std::uint64_t>* numbers = name == "free"      ? &state.free
                                           : name == "burned"  ? &state.burned
                                           : name == "in-work" ? &state.inWork
                                                               : nullptr;
        if (numbers == nullptr) {
            error = "неизвестная строка «" + std::string(line) + "»";
            break;
        }
        for (std::string word; words >> word;) {
            const auto number = ParseNumber(word);
            if (!number) {
                error = "не число «" + word + "»";
                // Leaves the word loop alone; the outer loop stops on its own test of `error`.
                break;
            }
            numbers->insert(*number);
        }
    }
    if (!haveNext && error.empty()) {
        error = "нет следующего номера";
    }
    return state;
}

// The spec's start goes in before the file is looked at, so it stays in force both without a file
// and after a fault. The caller must check `error` before reserving, because the next store would
// replace the file that could not be read.
FileSerialSequence::FileSerialSequence(std::string path, const SerialSpec& spec, std::string& error)
    : path_(std::move(path)), step_(spec.step) {
    state_.next = spec.start;
    std::error_code missing;
    if (!std::filesystem::exists(path_, missing)) {
        return;
    }
    std::string text;
    const images::PiecesRead read = images::ReadFileInPieces(path_, [&](std::string_view piece) {
        text.append(piece);
        // False once more than 1048576 bytes have been gathered.
        return text.size() <= kMostStateBytes;
    });
    std::string problem = read == images::PiecesRead::Complete ? std::string() : "не читается";
    SerialFileState state;
    if (problem.empty()) {
        state = ParseSerialState(text, problem);
    }
    if (!problem.empty()) {
        error = "файл серийных номеров " + path_ + " не читается или не содержит числа (" + problem + ")";
        return;
    }
    state_ = std::move(state);
    fromFile_ = true;
}

// Makes the same choice as reserve: with free {5, 9} and next 12 it gives 5. Another thread may
// take that number as soon as the lock is released.
std::uint64_t FileSerialSequence::upcoming() const {
    const std::lock_guard lock(mutex_);
    return state_.free.empty() ? state_.next : *state_.free.begin();
}

SerialFileState FileSerialSequence::state() const {
    const std::lock_guard lock(mutex_);
    return state_;
}

// The caller must hold mutex_, which is not recursive, so this method does not lock it. When the
// file cannot be replaced, state_ keeps its old value and the text returned says why.
std::string FileSerialSequence::store(const SerialFileState& changed) {
    if (const std::error_code error = images::ReplaceFileContents(path_, FormatSerialState(changed))) {
        return "не удалось сохранить серийные номера в " + path_ + ": " + error.message();
    }
    state_ = changed;
    return {};
}

// Returns the numbers it burned. If the store fails, the list is empty, `error` is set and the
// numbers stay in work. With nothing in work the file is not written.
std::vector<std::uint64_t> FileSerialSequence::burnUnknown(std::string& error) {
    const std::lock_guard lock(mutex_);
    const std::vector<std::uint64_t> burned(state_.inWork.begin(), state_.inWork.end());
    if (burned.empty()) {
        return burned;
    }
    SerialFileState changed = state_;
    changed.burned.insert(changed.inWork.begin(), changed.inWork.end());
    changed.inWork.clear();
    error = store(changed);
    if (error.empty()) {
        return burned;
    }
    return {};
}

// The number is in the file as in-work before the caller gets it, so a crash during the chip
// leaves it there for burnUnknown to find. With next 100, step 5 and free {90}, the first call
// gives 90 and leaves next at 100; the second gives 100 and moves next to 105.
SerialReservation FileSerialSequence::reserve() {
    const std::lock_guard lock(mutex_);
    SerialFileState changed = state_;
    std::uint64_t number = 0;
    if (!changed.free.empty()) {
        number = *changed.free.begin();
        changed.free.erase(changed.free.begin());
    } else {
        number = changed.next;
        changed.next += step_;
    }
    changed.inWork.insert(number);
    SerialReservation reservation;
    reservation.error = store(changed);
    if (reservation.error.empty()) {
        reservation.number = number;
    }
    return reservation;
}

// A passed number is kept in none of the sets. It does not come up again because next moved past
// it when it was first issued.
std::string FileSerialSequence::commitPassed(std::uint64_t number) {
    const std::lock_guard lock(mutex_);
    SerialFileState changed = state_;
    changed.inWork.erase(number);
    return store(changed);
}

// The freed number competes by size: reserve takes the lowest free one, not the one returned last.
std::string FileSerialSequence::returnFailed(std::uint64_t number) {
    const std::lock_guard lock(mutex_);
    SerialFileState changed = state_;
    if (changed.inWork.erase(number) == 0) {
        return {}; // not handed out by this sequence: nothing to give back
    }
    changed.free.insert(number);
    return store(changed);
}

} // namespace strizh::line
