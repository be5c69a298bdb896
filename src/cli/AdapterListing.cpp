/*
 * Scans the buses once and prints each adapter found as a text line and a JSON event. When the
 * plan names a chip, each adapter is also opened in turn, its socket probed and the link closed
 * before the next one. The engine's log and prompt are replaced by silent ones, so a probe speaks
 * through its returned result alone.
 */
#include "cli/AdapterListing.h"

#include "cli/CliRun.h"
#include "link/AdapterList.h"
#include "link/Connection.h"
#include "operations/ChipIdentity.h"
#include "operations/ChipSelection.h"

namespace strizh::cli {
namespace {

// The engine's lines while a listed adapter is probed: a list has no room for them.
class SilentLog final : public report::OperatorLog {
  public:
    void clear() override {}
    void append(std::string_view) override {}
    void setColour(report::LogColour) override {}
};

class SilentPrompt final : public report::Prompt {
  public:
    void showError(std::string_view) override {}
};

enum class Probe { Answers, Silent, NotOpened };

// Connects, chooses the chip's clocks and core mode, asks for programming enable, disconnects.
Probe ProbeSocket(link::UsbApi& usb, const link::ListedAdapter& adapter, const CliPlan& plan) {
    SilentLog log;
    SilentPrompt prompt;
    link::AdapterLink link(usb, log);
    const link::ConnectResult connection = link::ConnectListedAdapter(link, prompt, adapter);
    // Stays NotOpened unless the connection succeeds, which keeps an adapter that cannot be opened
    // apart from an empty socket.
    Probe probe = Probe::NotOpened;
    if (connection.outcome == link::ConnectOutcome::Connected) {
        // A failed selection counts as Silent, and the short-circuit below then skips the
        // programming-enable request.
        const bool selected = operations::SelectChipOnAdapter(link, *plan.chip, plan.clocks).succeeded();
        probe = selected && operations::ProbeChip(link) ? Probe::Answers : Probe::Silent;
    }
    // Reached on every outcome, a failed connection included.
    link::DisconnectAdapter(link);
    return probe;
}

} // namespace

int ListAdaptersCommand(const CliPlan& plan, link::UsbApi& usb, Console& console) {
    // One scan before any adapter is opened; the probes use its lists.
    const std::vector<link::ListedAdapter> adapters = link::ListAdapters(usb);
    if (adapters.empty()) {
        console.error("адаптеры 03EB:2050 не найдены");
        return kExitNoAdapter;
    }
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        const link::ListedAdapter& adapter = adapters[i];
        const int position = static_cast<int>(i) + 1;
        JsonLine object;
        object.add("event", "adapter")
            .add("index", position)
            .add("identity", adapter.identity)
            .add("bySerialNumber", adapter.bySerialNumber)
            .add("bus", adapter.busName)
            .add("device", adapter.deviceName);
        std::string line = std::to_string(position) + "  " + adapter.identity;
        if (!adapter.bySerialNumber) {
            line += "  (шина:устройство, действует до переподключения адаптера)";
        }
        // Without a chip nothing is opened, and the event has no "chip", "opened" or "answers"
        // key.
        if (plan.chip != nullptr) {
            const Probe probe = ProbeSocket(usb, adapter, plan);
            const std::string chip(plan.chip->listText);
            // Two flags carry three results: NotOpened is false and false, Silent is true and
            // false, Answers is true and true.
            object.add("chip", chip).add("opened", probe != Probe::NotOpened).add("answers", probe == Probe::Answers);
            line += probe == Probe::Answers ? "  " + chip + ": отвечает"
                    : probe == Probe::Silent ? "  " + chip + ": не отвечает"
                                             : "  не открывается";
        }
        console.data(line);
        console.event(object);
    }
    // The probes do not affect the exit code: a list in which no chip answers still ends with
    // kExitOk.
    return kExitOk;
}

} // namespace strizh::cli
