/*
 * Runs the chips of a session one after another on a connected adapter. With repeat set, run()
 * waits for a chip, hands it to doChip() and waits for its removal; otherwise it makes a single
 * pass without the waits. doChip() reads what the journal needs, runs the pass, stores the next
 * serial number and then appends the journal line. The counters and the next number live in the
 * object between chips. A chip that fails is counted and the line goes on, while a record that
 * cannot be kept stops it.
 */
#include "cli/Production.h"

#include "cli/ChipPass.h"
#include "cli/Journal.h"
#include "cli/NamesAndValues.h"
#include "cli/SerialNumbers.h"
#include "images/HexText.h"
#include "operations/ChipIdentity.h"

namespace strizh::cli {
namespace {

// Keeps references to everything it is given, so it must not outlive those objects. The counters
// are not reset, so one object serves one run.
class ChipLine {
  public:
    ChipLine(const CliPlan& plan, const InputImages& inputs, link::AdapterLink& link, Console& console,
             report::ProgressSink& progress, const CliEnvironment& environment)
        : plan_(plan), inputs_(inputs), link_(link), console_(console), progress_(progress),
          environment_(environment) {}

    int run(std::optional<std::uint64_t> firstSerial) {
        nextSerial_ = firstSerial;
        // Installed before the first wait. This class looks at the stop request only while waiting
        // for the socket, so a stop does not break off its handling of a chip.
        if (plan_.repeat && environment_.catchInterrupt) {
            environment_.catchInterrupt();
        }
        while (true) {
            if (plan_.repeat && !waitForSocket(true)) {
                break;
            }
            if (!doChip()) {
                return kExitFailed; // the record of the chip could not be kept: stop the line
            }
            // Failed chips count too: with a count of 3, two passed and one failed end the line.
            // The test comes before the wait for removal, so the last chip may stay in the socket.
            if (!plan_.repeat || (plan_.count && passed_ + failed_ >= *plan_.count)) {
                break;
            }
            // Without this wait the next round would find the same chip still answering and
            // program it again.
            if (!waitForSocket(false)) {
                break;
            }
        }
        if (plan_.repeat) {
            console_.notice("Итого: успешно " + std::to_string(passed_) + ", с ошибками " +
                            std::to_string(failed_));
            console_.event(JsonLine().add("event", "summary").add("passed", passed_).add("failed", failed_));
        }
        return failed_ == 0 ? kExitOk : kExitFailed;
    }

  private:
    [[nodiscard]] bool stopRequested() const {
        // With no callback set the answer is false, and the waits end only by the socket's state.
        return environment_.stopRequested && environment_.stopRequested();
    }

    // Polls programming enable until a chip is in the socket (present) or gone from it. False when
    // asked to stop first.
    bool waitForSocket(bool present) {
        // Both flags last for one wait, so each message appears once per wait and not on every
        // poll.
        bool announced = false;
        bool linkLost = false;
        while (!stopRequested()) {
            // An empty socket and a lost adapter both look like no answer. A change in this
            // counter across the probe tells them apart.
            const unsigned long failedBefore = link_.failedTransfers;
            // Muted for the probe alone: the repeated polls stay out of the log, while the
            // messages below still get through.
            console_.setLogMuted(true);
            const bool answered = operations::ProbeChip(link_);
            console_.setLogMuted(false);
            if (answered == present) {
                return true;
            }
            if (link_.failedTransfers != failedBefore && !linkLost) {
                // The polls would otherwise wait in silence for an adapter that went away.
                linkLost = true;
                console_.error("нет обмена с программатором: проверьте подключение");
            }
            if (!announced) {
                announced = true;
                console_.notice(present ? "Ожидание микросхемы..." : "Извлеките микросхему");
                console_.event(JsonLine().add("event", "wait").add("for", present ? "chip" : "removal"));
            }
            if (environment_.sleep) {
                environment_.sleep(environment_.pollInterval);
            }
        }
        return false;
    }

    std::string signatureText() {
        const operations::SignatureRead read = operations::ReadChipSignature(link_);
        if (!read.result.completed()) {
            return {};
        }
        std::string text;
        for (const std::uint8_t byte : read.signature) {
            text += text.empty() ? "" : " ";
            text += read.received ? images::FormatHexByte(byte) : std::string("??");
        }
        return text;
    }

    // One chip, from its first action to its journal line. False when its record cannot be kept.
    bool doChip() {
        // Failed chips take a number as well, and the numbering starts from 1 in each run.
        const int number = passed_ + failed_ + 1;
        if (plan_.repeat) {
            console_.notice("Микросхема " + std::to_string(number));
            console_.event(JsonLine().add("event", "start").add("action", "chip").add("number", number));
        }
        // Checked before the pass, so the chip is not touched when the number cannot fit. A number
        // in nextSerial_ requires plan_.serial to be set, as it is dereferenced here and after the
        // pass.
        if (nextSerial_ && !SerialFits(*plan_.serial, *nextSerial_)) {
            console_.error("серийный номер " + std::to_string(*nextSerial_) + " не помещается в " +
                           BytesText(plan_.serial->length));
            return false;
        }
        JournalEntry entry;
        // Taken before the pass, so the time is that of the chip's start and the signature is the
        // one found before any action ran.
        if (!plan_.journal.empty()) {
            entry.time = IsoTimestamp(environment_.wallClock ? environment_.wallClock()
                                                             : std::chrono::system_clock::now());
            entry.chip = std::string(plan_.chip->listText);
            entry.signature = signatureText();
        }

        const PassResult pass = RunChipPass(plan_, inputs_, nextSerial_, link_, console_, progress_);
        (pass.passed ? passed_ : failed_) += 1;

        std::optional<std::uint64_t> used;
        // A failed chip leaves the number for the next one. With 100 and a step of 5, a pass
        // stores 105; if the next chip fails, the one after it gets 105 again.
        if (pass.passed && nextSerial_) {
            used = nextSerial_;
            // The number is spent only now, and on the disk before the journal names it: a crash
            // between the two can skip a number but never hand it out twice.
            nextSerial_ = *nextSerial_ + plan_.serial->step;
            if (const std::error_code error = StoreSerialState(plan_.stateFile, *nextSerial_)) {
                console_.error("не удалось сохранить следующий серийный номер в " + plan_.stateFile + ": " +
                               error.message());
                return false;
            }
        }
        // Failed chips get a line too, with the serial left empty. This comes before the result is
        // announced, so a reported chip already has its record.
        if (!plan_.journal.empty()) {
            entry.actions = RecordsText(pass.records);
            entry.passed = pass.passed;
            entry.flashCrc = pass.flashCrc;
            entry.serial = used;
            if (const std::error_code error = AppendJournal(plan_.journal, entry)) {
                console_.error("не удалось дописать журнал " + plan_.journal + ": " + error.message());
                return false;
            }
        }
        if (plan_.repeat) {
            std::string line =
                "Микросхема " + std::to_string(number) + ": " + (pass.passed ? "успешно" : "с ошибками");
            if (used) {
                line += ", серийный номер " + std::to_string(*used);
            }
            console_.notice(line + " (успешно " + std::to_string(passed_) + ", с ошибками " +
                            std::to_string(failed_) + ")");
            JsonLine result;
            result.add("event", "result").add("action", "chip").add("number", number).add("ok", pass.passed);
            if (used) {
                // JsonLine has no unsigned 64-bit overload, and without the cast the call would be
                // ambiguous.
                result.add("serial", static_cast<std::int64_t>(*used));
            }
            console_.event(result.add("passed", passed_).add("failed", failed_));
        }
        return true;
    }

    const CliPlan& plan_;
    const InputImages& inputs_;
    link::AdapterLink& link_;
    Console& console_;
    report::ProgressSink& progress_;
    const CliEnvironment& environment_;
    // The number for the next chip to pass; empty when the run writes no serial numbers.
    std::optional<std::uint64_t> nextSerial_;
    int passed_ = 0;
    int failed_ = 0;
};

} // namespace

int RunChips(const CliPlan& plan, const InputImages& inputs, std::optional<std::uint64_t> firstSerial,
             link::AdapterLink& link, Console& console, report::ProgressSink& progress,
             const CliEnvironment& environment) {
    return ChipLine(plan, inputs, link, console, progress, environment).run(firstSerial);
}

} // namespace strizh::cli
