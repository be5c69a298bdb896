#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace strizh::images {

// Cuts text that arrives in pieces into lines, the same wherever a piece ends: CR, LF and CR LF each
// end a line, and a line's trailing blanks (spaces, tabs) do not count. A line that spans pieces is
// kept only up to `keptChars`, enough for a reader to see that it is too long; its full length is
// still counted.
//
// `readLine(line, contentLength)` gets each line: `contentLength` is its length without trailing
// blanks, which may exceed `line.size()` for a line that was kept only in part.
class PieceLines {
  public:
    explicit PieceLines(std::size_t keptChars) : keptChars_(keptChars) {}

    template <typename ReadLine> void feed(std::string_view text, ReadLine&& readLine) {
        while (!text.empty()) {
            if (skipLineFeed_) { // the LF of a CR LF whose CR ended the previous piece
                skipLineFeed_ = false;
                if (text.front() == '\n') {
                    text.remove_prefix(1);
                    continue;
                }
            }
            const std::size_t end = FindLineEnd(text);
            if (end == std::string_view::npos) {
                keep(text);
                return;
            }
            const std::string_view part = text.substr(0, end);
            if (pendingLength_ == 0) {
                readLine(part, ContentLength(part)); // the whole line lies in this piece
            } else {
                keep(part);
                readLine(std::string_view(pending_), pendingContent_);
                pending_.clear();
                pendingLength_ = 0;
                pendingContent_ = 0;
            }
            if (text[end] == '\r') {
                if (end + 1 < text.size()) {
                    text.remove_prefix(text[end + 1] == '\n' ? end + 2 : end + 1);
                    continue;
                }
                skipLineFeed_ = true;
            }
            text.remove_prefix(end + 1);
        }
    }

    // Reads a last line that has no line end.
    template <typename ReadLine> void finish(ReadLine&& readLine) {
        if (pendingLength_ > 0) {
            feed("\n", readLine);
        }
        skipLineFeed_ = false;
    }

    // The length of the text without its trailing blanks.
    [[nodiscard]] static std::size_t ContentLength(std::string_view text) {
        std::size_t length = text.size();
        while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t')) {
            --length;
        }
        return length;
    }

  private:
    // The first CR or LF; a plain loop costs a fraction of find_first_of's search per character.
    [[nodiscard]] static std::size_t FindLineEnd(std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n' || text[i] == '\r') {
                return i;
            }
        }
        return std::string_view::npos;
    }

    void keep(std::string_view part) {
        if (part.empty()) {
            return;
        }
        if (pending_.size() < keptChars_) {
            pending_.append(part.substr(0, keptChars_ - pending_.size()));
        }
        if (const std::size_t content = ContentLength(part); content > 0) {
            pendingContent_ = pendingLength_ + content;
        }
        pendingLength_ += part.size();
    }

    std::size_t keptChars_;
    // The start of a line that began in an earlier piece, that line's full length so far, and its
    // length without trailing blanks.
    std::string pending_;
    std::size_t pendingLength_ = 0;
    std::size_t pendingContent_ = 0;
    // A piece ended in CR: an LF at the start of the next one belongs to that line end.
    bool skipLineFeed_ = false;
};

} // namespace strizh::images
