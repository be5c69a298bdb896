/*
 * Merges the output of several adapters into one pair of streams. Characters written to an
 * adapter's stream collect in its line buffer, and a finished line goes to the board, which writes
 * it under a mutex. Progress text takes a separate path, through a callback into a per-slot status
 * that is redrawn below the error lines.
 */
#include "cli/GangOutput.h"

namespace strizh::cli {
namespace {

constexpr std::string_view kEraseLine = "\r\033[K";
constexpr std::string_view kLineUp = "\033[1A";

} // namespace

GangBoard::GangBoard(std::ostream& out, std::ostream& err, bool terminal, std::vector<std::string> adapters)
    : out_(out), err_(err), terminal_(terminal), tags_(std::move(adapters)), statuses_(tags_.size()) {
    for (std::string& tag : tags_) {
        tag = "[" + tag + "] ";
    }
}

// Expects the lock to be held and the cursor on the last progress line. With three lines drawn it
// clears that one, then twice goes up and clears, ending at the start of the first.
void GangBoard::eraseStatus() {
    if (drawnLines_ == 0) {
        return;
    }
    err_ << kEraseLine;
    for (std::size_t i = 1; i < drawnLines_; ++i) {
        err_ << kLineUp << kEraseLine;
    }
    drawnLines_ = 0;
}

// No line end follows the last status, which leaves the cursor where eraseStatus() expects it.
void GangBoard::drawStatus() {
    std::string block;
    for (std::size_t i = 0; i < tags_.size(); ++i) {
        block += (i == 0 ? "" : "\n") + tags_[i] + statuses_[i];
    }
    err_ << block;
    err_.flush();
    drawnLines_ = tags_.size();
}

void GangBoard::errLine(std::string_view line) {
    const std::lock_guard lock(mutex_);
    // Read before erasing, because eraseStatus() resets the count.
    const bool redraw = drawnLines_ > 0;
    eraseStatus();
    err_ << line << '\n';
    if (redraw) {
        drawStatus();
    }
    err_.flush();
}

void GangBoard::outLine(std::string_view line) {
    const std::lock_guard lock(mutex_);
    out_ << line << '\n';
    out_.flush();
}

void GangBoard::status(std::size_t slot, std::string_view text) {
    if (!terminal_) {
        return;
    }
    const std::lock_guard lock(mutex_);
    if (slot >= statuses_.size()) {
        return;
    }
    statuses_[slot] = std::string(text);
    eraseStatus();
    drawStatus();
}

void GangBoard::finish() {
    const std::lock_guard lock(mutex_);
    if (drawnLines_ > 0) {
        err_ << '\n';
        err_.flush();
        // With the count at zero, later error lines neither erase nor redraw the block left above.
        drawnLines_ = 0;
    }
}

LineBuffer::~LineBuffer() {
    if (!line_.empty()) {
        sink_(line_); // a last line without its line end is still a line
    }
}

// No put area is ever set, so single characters arrive here one by one. An end-of-file argument
// stores nothing and reports success.
LineBuffer::int_type LineBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    const char character = traits_type::to_char_type(c);
    if (character == '\n') {
        sink_(line_);
        line_.clear();
    } else {
        line_ += character;
    }
    return c;
}

std::streamsize LineBuffer::xsputn(const char* text, std::streamsize count) {
    for (std::streamsize i = 0; i < count; ++i) {
        overflow(traits_type::to_int_type(text[i]));
    }
    return count;
}

// The buffers are declared before the streams that use them. Their sinks capture this, so the
// object must stay in place, and the board must outlive it.
AdapterStreams::AdapterStreams(GangBoard& board, std::size_t slot)
    : board_(board), slot_(slot), outBuffer_([this](std::string_view line) { board_.outLine(line); }),
      errBuffer_([this](std::string_view line) { board_.errLine(line); }), out_(&outBuffer_), err_(&errBuffer_) {}

std::function<void(std::string_view)> AdapterStreams::status() {
    return [this](std::string_view text) { board_.status(slot_, text); };
}

} // namespace strizh::cli
