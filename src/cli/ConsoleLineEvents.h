#pragma once

#include "cli/Console.h"
#include "line/LineEvents.h"

#include <string>

// The production line's events as strizh-cli shows them: a line of text on the console and a JSON
// event, on the console of the adapter they come from.
namespace strizh::cli {

class ConsoleLineEvents final : public line::LineEvents {
  public:
    // `sayLotEnd`: whether this line's end says that the lot is complete; a gang says it once, below
    // its adapters' summaries.
    explicit ConsoleLineEvents(Console& console, bool sayLotEnd = true)
        : console_(console), sayLotEnd_(sayLotEnd) {}

    void waiting(line::SocketWait what) override;
    void chipStarted(int number) override;
    void chipFinished(const line::ChipResult& result) override;
    void trouble(const std::string& text) override;
    void droppedOut() override;
    void lineFinished(const line::LineSummary& summary) override;

  private:
    Console& console_;
    bool sayLotEnd_;
};

// "Партия завершена: 5 из 5".
[[nodiscard]] std::string LotEndText(const line::LotProgress& lot);

} // namespace strizh::cli
