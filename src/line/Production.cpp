#include "line/Production.h"

#include "images/HexText.h"
#include "line/AutoClocks.h"
#include "line/ChipPass.h"
#include "line/Journal.h"
#include "line/LineAdvice.h"
#include "line/NumberText.h"
#include "line/PassEvents.h"
#include "line/SerialNumbers.h"
#include "operations/ChipIdentity.h"

#include <utility>

namespace strizh::line {
namespace {

std::string FirstFailedAction(const std::vector<ActionRecord>& records) {
    for (const ActionRecord& record : records) {
        if (!record.ok) {
            return std::string(ActionName(record.kind));
        }
    }
    return {};
}

class ChipLine {
  public:
    ChipLine(const LinePlan& plan, const InputImages& inputs, const RunShared& shared, const LineRole& role,
             link::AdapterLink& link, LineOutput& output, LineEvents& events, report::ProgressSink& progress,
             const LineEnvironment& environment)
        : plan_(plan), inputs_(inputs), shared_(shared), role_(role), link_(link), output_(output),
          events_(events), progress_(progress), environment_(environment) {
        if (plan.ispAuto) {
            autoClocks_.emplace(plan, link, output);
        }
    }

    LineOutcome run() {
        while (true) {
            // With the database away, the line waits for it before it takes the next chip.
            if (shared_.database != nullptr) {
                tellDatabase();
                const bool online = shared_.database->waitOnline(output_, role_.adapter);
                tellDatabase();
                if (!online) {
                    break;
                }
            }
            if (plan_.repeat && autoClocks_) {
                autoClocks_->beforeWaiting();
            }
            if (plan_.repeat && !waitForSocket(true)) {
                break;
            }
            if (shared_.quota != nullptr && !shared_.quota->take()) {
                break;
            }
            if (shared_.lot != nullptr && !takeLotPlace()) {
                if (shared_.quota != nullptr) {
                    shared_.quota->giveBack();
                }
                break;
            }
            const ChipEnd end = doChip();
            if (lotPlaceHeld_) {
                // The chip ended before its pass: its place in the lot is free again, or the other
                // adapters would wait for its fate for ever.
                shared_.lot->giveBack();
                lotPlaceHeld_ = false;
            }
            if (end == ChipEnd::NotStarted) {
                if (shared_.quota != nullptr) {
                    shared_.quota->giveBack();
                }
                continue; // the database went away: wait for it, then for a chip, again
            }
            if (end == ChipEnd::RecordLost) {
                outcome_.recordLost = true; // the record of the chip could not be kept: stop the line
                return outcome_;
            }
            if (role_.gang && link_.deviceGone) {
                // The adapter left the bus during the chip: it has dropped out now, not only once it
                // would look for its next chip (which the chips started by the others may not leave).
                events_.droppedOut();
                outcome_.droppedOut = true;
                break;
            }
            if (!plan_.repeat || finished()) {
                break;
            }
            if (!waitForSocket(false)) {
                break;
            }
        }
        if (shared_.lot != nullptr) {
            outcome_.lotComplete = shared_.lot->complete();
            outcome_.lot = LotProgress{shared_.lot->good(), shared_.lot->size()};
        }
        if (plan_.repeat) {
            LineSummary summary{.passed = outcome_.passed, .failed = outcome_.failed, .chipTime = outcome_.chipTime};
            if (shared_.lot != nullptr) {
                summary.lot = outcome_.lot;
                summary.lotComplete = outcome_.lotComplete;
            }
            events_.lineFinished(summary);
        }
        return outcome_;
    }

  private:
    // The database's state for the front end, when it differs from what it was last told.
    void tellDatabase() {
        const std::pair<bool, int> state{shared_.database->online(), shared_.database->spooled()};
        if (state != toldDatabase_) {
            toldDatabase_ = state;
            events_.databaseState(state.first, state.second);
        }
    }

    [[nodiscard]] bool stopRequested() const {
        return environment_.stopRequested && environment_.stopRequested();
    }

    // Asked to stop, every chip of --count has been started, or the lot has its good chips.
    [[nodiscard]] bool finished() const {
        return stopRequested() || (shared_.quota != nullptr && shared_.quota->exhausted()) ||
               (shared_.lot != nullptr && shared_.lot->complete());
    }

    // A place in the lot for the chip in the socket. While the chips in work on other adapters
    // would fill it, waits for their fate: a failed one gives its place back. False once the lot is
    // complete or a stop is asked for.
    bool takeLotPlace() {
        if (shared_.database != nullptr) {
            // Other stations' good chips of the same lot count too.
            if (const std::optional<long> counted = shared_.database->goodInLot()) {
                shared_.lot->counted(*counted);
            }
        }
        while (!stopRequested()) {
            if (shared_.lot->take()) {
                lotPlaceHeld_ = true;
                return true;
            }
            if (shared_.lot->complete()) {
                return false;
            }
            if (environment_.sleep) {
                environment_.sleep(environment_.pollInterval, role_.adapter);
            }
        }
        return false;
    }

    // Polls programming enable until a chip is in the socket (present) or gone from it. False when
    // the line is to end first.
    bool waitForSocket(bool present) {
        bool announced = false;
        bool linkLost = false;
        while (!finished()) {
            const unsigned long failedBefore = link_.failedTransfers;
            output_.setLogMuted(true);
            const bool answered = operations::ProbeChip(link_);
            output_.setLogMuted(false);
            if (answered == present) {
                return true;
            }
            if (link_.failedTransfers != failedBefore && role_.gang) {
                events_.droppedOut();
                outcome_.droppedOut = true;
                return false;
            }
            if (link_.failedTransfers != failedBefore && !linkLost) {
                // The polls would otherwise wait in silence for an adapter that went away.
                linkLost = true;
                events_.trouble("нет обмена с программатором: проверьте подключение");
            }
            if (!announced) {
                announced = true;
                events_.waiting(present ? SocketWait::Chip : SocketWait::Removal);
            }
            if (environment_.sleep) {
                environment_.sleep(environment_.pollInterval, role_.adapter);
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

    enum class ChipEnd { Done, NotStarted, RecordLost };

    // The chip's serial number from the database's pool; none without --serial.
    ChipEnd reserveFromDatabase(std::optional<production::SerialNumber>& reserved) {
        if (!plan_.serial) {
            return shared_.database->online() ? ChipEnd::Done : ChipEnd::NotStarted;
        }
        production::SerialNumber number;
        const DatabaseLine::Reserve reserve = shared_.database->reserve(output_, number);
        tellDatabase();
        switch (reserve) {
        case DatabaseLine::Reserve::Reserved:
            reserved = number;
            return ChipEnd::Done;
        case DatabaseLine::Reserve::Lost:
            return ChipEnd::NotStarted;
        case DatabaseLine::Reserve::Exhausted:
            outcome_.poolExhausted = true;
            break;
        case DatabaseLine::Reserve::Fatal:
            break;
        }
        return ChipEnd::RecordLost;
    }

    // The chip's serial number, in work from now on; none without --serial. False when there is
    // none to give.
    bool reserveSerial(std::optional<std::uint64_t>& serial) {
        if (shared_.serials == nullptr) {
            return true;
        }
        const line::SerialReservation reservation = shared_.serials->reserve();
        if (!reservation.number) {
            events_.trouble(reservation.error);
            return false;
        }
        if (!line::SerialFits(*plan_.serial, *reservation.number)) {
            events_.trouble("серийный номер " + std::to_string(*reservation.number) + " не помещается в " +
                            BytesText(plan_.serial->length));
            (void)shared_.serials->returnFailed(*reservation.number);
            return false;
        }
        serial = reservation.number;
        return true;
    }

    // One chip, from its first action to its journal line and its record in the database. Not
    // started when the database went away before it.
    ChipEnd doChip() {
        const int number = outcome_.passed + outcome_.failed + 1;
        const std::optional<std::chrono::microseconds> chipStarted = output_.chipTime();
        std::optional<production::SerialNumber> reserved;
        if (shared_.database != nullptr) {
            if (const ChipEnd end = reserveFromDatabase(reserved); end != ChipEnd::Done) {
                return end;
            }
        }
        if (plan_.repeat) {
            events_.chipStarted(number);
        }
        std::optional<std::uint64_t> serial;
        if (reserved) {
            serial = static_cast<std::uint64_t>(reserved->value);
        } else if (!reserveSerial(serial)) {
            return ChipEnd::RecordLost;
        }
        // The clocks first: the signature of the record is read at them.
        const std::string clocks = autoClocks_ ? autoClocks_->beforeChip() : std::string();
        const LowByteWritten lowByteWritten = [this](std::uint8_t low) {
            return autoClocks_->afterLowByteWrite(low);
        };
        line::JournalEntry entry;
        if (shared_.journal != nullptr || shared_.database != nullptr) {
            entry.time = line::IsoTimestamp(environment_.wallClock ? environment_.wallClock()
                                                                   : std::chrono::system_clock::now());
            entry.chip = std::string(plan_.chip->listText);
            entry.signature = signatureText();
            entry.adapter = role_.adapter;
        }

        PassOutput passOutput(output_, events_);
        PassProgress passProgress(progress_, events_);
        const PassResult pass =
            RunChipPass(plan_, inputs_, serial, link_, plan_.repeat ? passOutput : output_,
                        plan_.repeat ? static_cast<report::ProgressSink&>(passProgress) : progress_,
                        autoClocks_ ? lowByteWritten : LowByteWritten());
        const std::string actions =
            clocks.empty() ? RecordsText(pass.records) : clocks + ";" + RecordsText(pass.records);
        (pass.passed ? outcome_.passed : outcome_.failed) += 1;
        if (chipStarted) {
            outcome_.chipTime = outcome_.chipTime.value_or(std::chrono::microseconds(0)) +
                                (*output_.chipTime() - *chipStarted);
        }
        const std::optional<std::uint64_t> used = pass.passed ? serial : std::nullopt;
        // The lot counts the chip before the database does: another adapter reading the database's
        // count in between would otherwise find the chip there and add it a second time.
        std::optional<LotProgress> lot;
        if (shared_.lot != nullptr) {
            lot = LotProgress{shared_.lot->finished(pass.passed), shared_.lot->size()};
            lotPlaceHeld_ = false;
        }

        bool kept = true;
        if (shared_.journal != nullptr) {
            entry.actions = actions;
            entry.passed = pass.passed;
            entry.flashCrc = pass.flashCrc;
            entry.serial = used;
            if (const std::error_code error = shared_.journal->append(entry)) {
                events_.trouble("не удалось дописать журнал " + shared_.journal->path() + ": " +
                                error.message());
                kept = false;
            }
        }
        if (shared_.database != nullptr) {
            production::ChipRecord record;
            record.time = entry.time;
            record.chip = entry.chip;
            record.adapter = role_.adapter;
            record.signature = entry.signature;
            record.actions = actions;
            record.passed = pass.passed;
            record.flashCrc = pass.flashCrc;
            record.serial = reserved;
            kept = shared_.database->finish(output_, record) && kept;
            tellDatabase();
        } else if (serial) {
            // After the journal line: a crash between the two leaves the number in work, and the
            // next run burns it rather than hand it out again.
            const std::string error =
                pass.passed ? shared_.serials->commitPassed(*serial) : shared_.serials->returnFailed(*serial);
            if (!error.empty()) {
                events_.trouble(error);
                kept = false;
            }
        }
        if (plan_.repeat) {
            ChipResult result{.number = number,
                              .passed = pass.passed,
                              .serial = used,
                              .records = actions,
                              .failedAction = FirstFailedAction(pass.records),
                              .cause = pass.cause,
                              .chipTime = std::nullopt,
                              .passedSoFar = outcome_.passed,
                              .failedSoFar = outcome_.failed,
                              .lot = lot};
            if (chipStarted) {
                result.chipTime = *output_.chipTime() - *chipStarted;
            }
            events_.chipFinished(result);
        }
        return kept ? ChipEnd::Done : ChipEnd::RecordLost;
    }

    const LinePlan& plan_;
    const InputImages& inputs_;
    const RunShared& shared_;
    const LineRole& role_;
    link::AdapterLink& link_;
    LineOutput& output_;
    LineEvents& events_;
    report::ProgressSink& progress_;
    const LineEnvironment& environment_;
    LineOutcome outcome_;
    bool lotPlaceHeld_ = false; // a place in the lot taken for the chip in hand, not yet given its fate
    std::optional<AutoClocks> autoClocks_;         // --isp auto
    std::pair<bool, int> toldDatabase_{false, -1}; // online, records in the spool; nothing told yet
};

} // namespace

LineOutcome RunChips(const LinePlan& plan, const InputImages& inputs, const RunShared& shared,
                     const LineRole& role, link::AdapterLink& link, LineOutput& output, LineEvents& events,
                     report::ProgressSink& progress, const LineEnvironment& environment) {
    // The line's own advice in place of the window's, for as long as the line runs on this link.
    const LineAdvice advice(*plan.chip, link);
    const report::FailureAdvice* const before = link.advice;
    link.advice = &advice;
    const LineOutcome outcome = ChipLine(plan, inputs, shared, role, link, output, events, progress, environment).run();
    link.advice = before;
    return outcome;
}

} // namespace strizh::line
