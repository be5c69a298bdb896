#pragma once

#include "app/ProductionStation.h"
#include "app/StationWindowOptions.h"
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
    [[nodiscard]] std::string jobIdentity() const override { return station_.shortIdentity(); }
    [[nodiscard]] std::optional<line::LotProgress> lot() const override { return station_.lot(); }
    [[nodiscard]] bool lotComplete() const override { return station_.lotComplete(); }
    [[nodiscard]] std::string lotNotice() const override { return station_.lotNotice(); }
    [[nodiscard]] std::vector<std::string> adapters() const override { return station_.adapters(); }
    int run(const std::function<line::LineEvents&(std::size_t)>& eventsFor) override;
    [[nodiscard]] std::string refusal() const override { return refusal_; }
    [[nodiscard]] StationRunPlace runPlace() const override {
        return {station_.jobFile(), station_.database(), station_.stationName(), station_.runStart()};
    }
    void requestStop() override { station_.requestStop(); }

  private:
    line::JobStation& station_;
    std::string refusal_; // written by run, read once it has returned
};

// What a station opened for the window is told to do when its name is taken: the window takes no
// --station, so the name is the job's.
inline constexpr const char* kWindowStationRenameAdvice = "выберите станции другое имя в задании";

// The production window on an opened station until it closes (exit code 0), or, when `station` is
// none or its run is refused before the first chip, the message box that says why the job cannot
// run ("Задание не открыть: …") and exit code 2.
int RunStationProgram(line::JobStation* station, const std::string& error, const StationWindowChoices& choices);

} // namespace strizh::app
