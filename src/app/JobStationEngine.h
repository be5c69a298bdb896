#pragma once

#include "app/ProductionStation.h"
#include "line/JobStation.h"

#include <memory>
#include <string>

// The production window's engine: a job opened as a station (line::JobStation) on the line's own
// threads.
namespace strizh::app {

class JobStationEngine final : public StationEngine {
  public:
    explicit JobStationEngine(line::JobStation& station) : station_(station) {}

    [[nodiscard]] std::string jobName() const override { return station_.jobName(); }
    [[nodiscard]] std::vector<std::string> adapters() const override { return station_.adapters(); }
    int run(const std::function<line::LineEvents&(std::size_t)>& eventsFor) override;
    void requestStop() override { station_.requestStop(); }

  private:
    line::JobStation& station_;
};

// The production window on an opened station until it closes (exit code 0), or, when `station` is
// none, the message box that says why the job cannot run ("Задание не открыть: …") and exit code 2.
int RunStationProgram(line::JobStation* station, const std::string& error);

} // namespace strizh::app
