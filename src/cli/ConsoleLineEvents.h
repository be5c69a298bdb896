#pragma once

#include "cli/Console.h"
#include "line/LineEvents.h"

// The production line's events as strizh-cli shows them: a line of text on the console and a JSON
// event, on the console of the adapter they come from.
namespace strizh::cli {

class ConsoleLineEvents final : public line::LineEvents {
  public:
    explicit ConsoleLineEvents(Console& console) : console_(console) {}

    void waiting(line::SocketWait what) override;
    void chipStarted(int number) override;
    void chipFinished(const line::ChipResult& result) override;
    void trouble(const std::string& text) override;
    void droppedOut() override;
    void lineFinished(const line::LineSummary& summary) override;

  private:
    Console& console_;
};

} // namespace strizh::cli
