#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

// The output of several adapters at once. Each adapter writes into streams of its own, which hand
// over only whole lines; the board puts each line out in one piece under its lock, so lines never
// mix mid-line. On a terminal the board keeps one progress line per adapter below the lines,
// redrawn in place.
namespace strizh::cli {

class GangBoard {
  public:
    // `adapters`: the identities, in the order of their progress lines.
    GangBoard(std::ostream& out, std::ostream& err, bool terminal, std::vector<std::string> adapters);
    GangBoard(const GangBoard&) = delete;
    GangBoard& operator=(const GangBoard&) = delete;

    void errLine(std::string_view line);
    void outLine(std::string_view line);
    // The progress line of adapter `slot`; drawn on a terminal only.
    void status(std::size_t slot, std::string_view text);
    // Leaves the progress lines where they stand; lines after this go below them.
    void finish();

    [[nodiscard]] bool terminal() const { return terminal_; }

  private:
    void eraseStatus();
    void drawStatus();

    std::mutex mutex_;
    std::ostream& out_;
    std::ostream& err_;
    const bool terminal_;
    std::vector<std::string> tags_;
    std::vector<std::string> statuses_;
    std::size_t drawnLines_ = 0;
};

// A stream buffer that gathers characters into lines and gives each whole line (without its line
// end) to `sink`; what follows the last line end waits for the next one.
class LineBuffer final : public std::streambuf {
  public:
    explicit LineBuffer(std::function<void(std::string_view)> sink) : sink_(std::move(sink)) {}
    ~LineBuffer() override;

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

  private:
    std::function<void(std::string_view)> sink_;
    std::string line_;
};

// Standard output and error of one adapter, as streams onto the board.
class AdapterStreams {
  public:
    AdapterStreams(GangBoard& board, std::size_t slot);

    [[nodiscard]] std::ostream& out() { return out_; }
    [[nodiscard]] std::ostream& err() { return err_; }
    // The receiver of the adapter console's progress text.
    [[nodiscard]] std::function<void(std::string_view)> status();

  private:
    GangBoard& board_;
    std::size_t slot_;
    LineBuffer outBuffer_;
    LineBuffer errBuffer_;
    std::ostream out_;
    std::ostream err_;
};

} // namespace strizh::cli
