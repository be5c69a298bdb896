// A seeded randomized soak: a random chip, a random operation (with or without its automatic
// verify), a random image and one random fault. The oracle is the simulated chip's own memory,
// read from the simulator, never through the engine. A failing case prints its seed; run it again
// with STRIZH_SOAK_SEED=<seed> (STRIZH_SOAK_CASES sets how many cases run, 3000 by default).
#include "chips/ConfigBytes.h"
#include "chips/ConfigEditor.h"
#include "chips/LockBits.h"
#include "chips/LockEditor.h"
#include "engine/support/OperationRig.h"
#include "images/HexText.h"
#include "images/IntelHexWriter.h"
#include "operations/ChipIdentity.h"
#include "operations/ConfigOperations.h"
#include "operations/EepromOperations.h"
#include "operations/FlashOperations.h"
#include "operations/LockOperations.h"
#include "operations/MemoryOperationLines.h"
#include "operations/Signature.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace strizh::testing {
namespace {

using operations::OperationResult;
using operations::OperationStatus;
namespace lines = operations::lines;

// An unset or empty variable gives the fallback. Base 0 lets strtoull accept decimal, 0x and octal
// forms; text that is no number gives 0, which for the seed means no replay.
std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : fallback;
}

// One soak case. Each choice is drawn from random_ in a fixed order, which is what makes a seed
// repeatable: adding, removing or moving a draw changes what old seeds do. The checks return an
// empty string when all is well, otherwise the text of the first rule broken.
class Soak {
  public:
    explicit Soak(std::uint64_t seed) : random_(seed) {}

    // Runs the case, then checks that the link recovers; returns what broke, or nothing.
    std::string run() {
        // Recovery is tried only after a case that broke nothing, so the message names the first
        // thing that went wrong.
        std::string broken = runOperation();
        return broken.empty() ? recovered() : broken;
    }

    // Filled by randomFault, so it is empty until run has got that far.
    [[nodiscard]] const std::string& description() const { return description_; }

  private:
    // Once the fault is gone (and an unplugged adapter is back), the next operation gets its own
    // replies: nothing the fault held back is left to answer it.
    std::string recovered() {
        // The faults go first, so that neither the pause nor the signature read below can be hit
        // by one. An adapter that the fault unplugged must be attached again before the link can
        // be used.
        rig().bus.clearFaults();
        rig().adapter.clearHeldReplies();
        rig().adapter.letRepliesArrive(); // the operator's pause before the next operation
        if (!rig().bus.isAttached(rig().bus.idOf(rig().adapter))) {
            rig().plugBackIn();
        }
        // The signature makes a good probe because its right value is known from the simulator: a
        // left-over reply taken for a new one would show as a wrong byte, even if the status were
        // Completed.
        const operations::SignatureRead read = operations::ReadChipSignature(rig().link);
        if (read.result.status != OperationStatus::Completed || !read.received || read.result.failedTransfers != 0 ||
            read.signature != simChip().signature()) {
            return "the next operation after the fault did not get its own replies";
        }
        // The status is Completed by now, so this adds the check for bus protocol violations.
        return common(read.result);
    }

    std::string runOperation() {
        // The chip is drawn before the rig is built, and the rig before anything else, since the
        // helpers below read the chip through it.
        chipIndex_ = pick(chips::kChipCount);
        rig_ = std::make_unique<OperationRig>(chipIndex_);
        rig_->bus.setRecording(false);
        // The fault is only chosen here. Each operation arms it after its own set-up.
        fault_ = randomFault();
        // Fourteen equally likely cases, with 13 falling to default. The argument true asks for
        // the user page; the functions called with it fall back to the EEPROM on a chip that has
        // none.
        switch (pick(14)) {
        case 0: return writeFlash();
        case 1: return compareFlash();
        case 2: return readFlash();
        case 3: return erase();
        case 4: return writeEeprom(false);
        case 5: return compareEeprom(false);
        case 6: return readEeprom(false);
        case 7: return writeEeprom(true);
        case 8: return readEeprom(true);
        case 9: return writeConfig();
        case 10: return compareConfig();
        case 11: return writeLock();
        case 12: return readLock();
        default: return signature();
        }
    }

    // Gives 0 to n - 1. n must be above zero, as the remainder by zero is undefined.
    int pick(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }
    bool coin() { return pick(2) == 0; }
    std::uint8_t byte() { return static_cast<std::uint8_t>(random_()); }
    // Valid once runOperation has created the rig; before that the pointer is null.
    OperationRig& rig() { return *rig_; }
    const chips::ChipModel& chip() { return rig_->chip; }
    sim::SimChip& simChip() { return rig_->simChip(); }

    sim::TransferFault randomFault() {
        sim::TransferFault fault;
        const int direction = pick(3);
        // Direction 0 limits the fault to writes and 1 to reads, while 2 leaves it on both. The
        // fault calls return the changed fault, so each result has to be assigned back.
        fault = direction == 0 ? fault.onWrites() : direction == 1 ? fault.onReads() : fault;
        // Half of the draws fall on positions 1 to 12, to hit short operations and the opening of
        // long ones; the rest spread over 1 to 3000, deep inside a flash transfer.
        const int nth = coin() ? 1 + pick(12) : 1 + pick(3000);
        fault = fault.at(nth);
        const int outcome = pick(5);
        // A slow reply comes at the latest as the short read after its read's time-out looks for it.
        const int delay = 1 + pick(1100);
        // The delay is drawn for every outcome but used for outcome 4 alone.
        fault = outcome == 0   ? fault.failing()
                : outcome == 1 ? fault.timingOut()
                : outcome == 2 ? fault.unplugging()
                : outcome == 3 ? fault.late()
                               : fault.slow(std::chrono::milliseconds(delay));
        // A reply slower than every read's time-out, again and again, is an adapter that has stopped
        // answering, whose replies reach the next operation: the case no drain can cover.
        const bool always = outcome != 2 && !(outcome == 4 && delay > 900) && coin();
        // Unplugging is not repeated, nor is a delay above 900 ms: 950 comes once, while 900 may
        // repeat. The coin is tossed only when repeating is allowed, so the number of draws
        // depends on the outcome.
        if (always) {
            fault = fault.always();
        }
        // Reads, for example, as "chip 3, fault 4 on 1 at 7 always, delay 250": a slow reply of
        // 250 ms, on reads, at position 7, repeated.
        description_ = "chip " + std::to_string(chipIndex_) + ", fault " + std::to_string(outcome) + " on " +
                       std::to_string(direction) + " at " + std::to_string(nth) + (always ? " always" : " once") +
                       (outcome == 4 ? ", delay " + std::to_string(delay) : "");
        return fault;
    }

    // Called after the images and the simulated memory are prepared and just before the operation,
    // so that the fault meets the operation itself.
    void arm() { rig().bus.injectFault(fault_); }

    // The operations are judged by their closing log line too, since that is what the operator
    // reads. An empty log gives an empty string, which matches no success line.
    [[nodiscard]] std::string lastLine() { return rig().log.lines.empty() ? "" : rig().log.lines.back(); }

    // Bytes at random: a few random runs over the erased value, so AVR writes skip most pages.
    std::vector<std::uint8_t> randomMemory(int size) {
        // size must be above zero, because pick(size) chooses the start of a run.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size), chip().blankByte);
        const int runs = 1 + pick(3);
        for (int r = 0; r < runs; ++r) {
            const int start = pick(size);
            // The run is cut at the end of the memory: with size 512 and start 500 it has at most
            // 12 bytes. Since start is below size, it has at least one. Runs may overlap.
            const int length = std::min(size - start, 1 + pick(300));
            for (int i = 0; i < length; ++i) {
                bytes[static_cast<std::size_t>(start + i)] = byte();
            }
        }
        return bytes;
    }

    void setImage(images::MemoryImage& image, const std::vector<std::uint8_t>& bytes) {
        // The extent is set to the size of the data before the bytes go in, so the image covers
        // the whole memory and not just the random runs.
        images::SetExtent(image, static_cast<int>(bytes.size()));
        image.putBytes(0, bytes);
        image.setEmpty(false);
    }

    // Compares what the cells show with the chip's bytes as hex text, so a cell showing anything
    // else counts as a difference. The chip's size sets the range; image cells beyond it are not
    // looked at.
    static bool ImageEquals(const images::MemoryImage& image, std::span<const std::uint8_t> chip) {
        for (std::size_t a = 0; a < chip.size(); ++a) {
            if (image.cellText(static_cast<std::uint32_t>(a)) != images::FormatHexByte(chip[a])) {
                return false;
            }
        }
        return true;
    }

    // A chip that differs from the image, or matches it, at random.
    void chipFromImage(std::span<std::uint8_t> chipMemory, const std::vector<std::uint8_t>& image) {
        // The chip memory must be at least as long as the image, as the copy is not bounded by it.
        std::copy(image.begin(), image.end(), chipMemory.begin());
        if (coin()) {
            // Flipping one bit makes the byte certain to differ, and it is the smallest difference
            // a compare can be asked to find.
            chipMemory[static_cast<std::size_t>(pick(static_cast<int>(image.size())))] ^= 0x01;
        }
    }

    // The invariants every case keeps.
    std::string common(const OperationResult& result) {
        const auto violations = rig().bus.violations();
        if (!violations.empty()) {
            return "protocol violation: " + sim::Describe(violations.front());
        }
        // When the adapter stops answering, that must be the last thing the operator reads; a
        // later line could hide it.
        if (result.status == OperationStatus::AdapterSilent && lastLine() != lines::kAdapterSilent) {
            return "a stopped operation ends with another line: " + lastLine();
        }
        return {};
    }

    std::string writeFlash() {
        const auto image = randomMemory(chip().flashBytes);
        setImage(rig().flash, image);
        const bool verify = coin();
        arm();
        const auto result = operations::WriteFlash(rig().link, chip(), rig().flash, rig().eeprom,
                                                   {.eraseFirst = coin(), .verifyAfter = verify,
                                                    .imageWindowVisible = true},
                                                   rig().progress, {rig().button, rig().otherButton, rig().otherButton});
        // Taken from the simulator's memory after the operation. The checks that follow work one
        // way: a claim of success over a different chip is broken, but an error reported over an
        // equal chip is accepted, because the fault may have struck after the data was in place.
        const bool equal = ImageEquals(rig().flash, simChip().flash());
        if (result.matched == true && !equal) {
            return "a verify reported a match over a chip unlike the image";
        }
        // Either line counts as success: the write may end with its own line or with that of the
        // automatic verify.
        if ((lastLine() == lines::kWritten || lastLine() == lines::kMatch) && !equal) {
            return "the write ended with a success line over a chip unlike the image";
        }
        if (result.succeeded() && !equal) {
            return "a write reported success over a chip unlike the image";
        }
        return common(result);
    }

    std::string compareFlash() {
        const auto image = randomMemory(chip().flashBytes);
        setImage(rig().flash, image);
        // Prepared directly in the simulator, before the fault is armed, so the starting contents
        // are known whatever the fault does.
        chipFromImage(simChip().flash(), image);
        arm();
        const auto result = operations::CompareFlash(rig().link, chip(), rig().flash, rig().progress, rig().button);
        const bool equal = ImageEquals(rig().flash, simChip().flash());
        // Only a claimed match is judged. A compare cut short by the fault may end without one,
        // even over an equal chip.
        if ((result.matched == true || lastLine() == lines::kMatch) && !equal) {
            return "a compare reported a match over a chip unlike the image";
        }
        return common(result);
    }

    std::string readFlash() {
        chipFromImage(simChip().flash(), randomMemory(chip().flashBytes));
        arm();
        const auto result = operations::ReadFlash(rig().link, chip(), rig().flash, rig().progress, rig().button);
        // A read counts as complete when the status, the absence of an unread address and the
        // closing line all say so. A read that admits a gap is not compared.
        const bool complete = result.completed() && !result.firstUnread && lastLine() == lines::kRead;
        if (complete && !ImageEquals(rig().flash, simChip().flash())) {
            return "a complete read differs from the chip";
        }
        if (complete) {
            // ImageEquals checks what the cells show; this checks what would be saved. The chip's
            // own bytes go through the same writer, so the two texts must be identical.
            images::MemoryImage chipImage;
            setImage(chipImage, {simChip().flash().begin(), simChip().flash().end()});
            if (images::FormatIntelHex(rig().flash, chip().flashBytes) !=
                images::FormatIntelHex(chipImage, chip().flashBytes)) {
                return "the file of a complete read differs from the chip";
            }
        }
        return common(result);
    }

    std::string erase() {
        // The flash gets contents first, since an erase that did nothing would go unnoticed on a
        // blank chip.
        chipFromImage(simChip().flash(), randomMemory(chip().flashBytes));
        arm();
        const auto result = operations::EraseChip(rig().link, chip(), rig().progress, rig().button);
        const auto flash = simChip().flash();
        // The erased value comes from the chip model, and the success line requires it in every
        // byte.
        const bool erased = std::all_of(flash.begin(), flash.end(), [&](std::uint8_t b) { return b == chip().blankByte; });
        if (lastLine() == lines::kErased && !erased) {
            return "an erase ended with its success line over a chip not erased";
        }
        return common(result);
    }

    // This and chipEeprom must be given the same flag, or the size and the memory would belong to
    // different areas.
    int eepromSize(bool userPage) { return userPage ? chip().userPageBytes : chip().eepromBytes; }
    std::span<std::uint8_t> chipEeprom(bool userPage) {
        return userPage ? simChip().userPage() : simChip().eeprom();
    }

    std::string writeEeprom(bool userPage) {
        // The flag is corrected before it is used, so that the size, the write and the final
        // comparison all refer to the same memory.
        if (userPage && !chip().hasUserPage()) {
            userPage = false;
        }
        const auto image = randomMemory(eepromSize(userPage));
        setImage(rig().eeprom, image);
        arm();
        const auto result = operations::WriteEeprom(
            rig().link, chip(), rig().eeprom, rig().flash,
            {.userPage = userPage, .verifyAfter = coin(), .imageWindowVisible = true}, rig().progress,
            {rig().button, rig().otherButton});
        const bool equal = ImageEquals(rig().eeprom, chipEeprom(userPage));
        // As for flash, a written line and a match line both claim that the chip now equals the
        // image.
        if ((result.matched == true || lastLine() == lines::kMatch || lastLine() == lines::kWritten) && !equal) {
            return "an EEPROM write ended with a success line over a chip unlike the image";
        }
        return common(result);
    }

    // Unlike the write and the read, this does not fall back to the EEPROM, so userPage may be
    // true only for a chip that has a user page.
    std::string compareEeprom(bool userPage) {
        const auto image = randomMemory(eepromSize(userPage));
        setImage(rig().eeprom, image);
        chipFromImage(chipEeprom(userPage), image);
        arm();
        const auto result = operations::CompareEeprom(rig().link, chip(), userPage, rig().eeprom, rig().progress,
                                                      rig().button);
        if ((result.matched == true || lastLine() == lines::kMatch) && !ImageEquals(rig().eeprom, chipEeprom(userPage))) {
            return "an EEPROM compare reported a match over a chip unlike the image";
        }
        return common(result);
    }

    std::string readEeprom(bool userPage) {
        userPage = userPage && chip().hasUserPage();
        chipFromImage(chipEeprom(userPage), randomMemory(eepromSize(userPage)));
        arm();
        const auto result =
            operations::ReadEeprom(rig().link, chip(), userPage, rig().eeprom, rig().progress, rig().button);
        if (result.completed() && !result.firstUnread && lastLine() == lines::kRead &&
            !ImageEquals(rig().eeprom, chipEeprom(userPage))) {
            return "a complete EEPROM read differs from the chip";
        }
        return common(result);
    }

    // Reads the bytes from the simulator and not over the link, so a fault still armed cannot
    // distort the oracle.
    chips::ConfigBytes chipConfig() {
        return {simChip().readConfig(sim::ConfigByte::Low), simChip().readConfig(sim::ConfigByte::High),
                simChip().readConfig(sim::ConfigByte::Extended)};
    }

    std::string writeConfig() {
        chips::ConfigEditorState editor = chips::InitialConfigEditor(chip());
        // Decoding a random low byte varies the clock, start-up and BOD choices. An 8051 chip
        // keeps its initial controls, because its single byte has another layout.
        if (!chip().isMcs51()) {
            chips::DecodeLowByte(byte(), editor.controls);
        }
        arm();
        const auto result = operations::WriteConfig(rig().link, chip(), editor.controls, coin());
        // The controls are the wanted state, so a reported match has to hold between them and the
        // bytes now in the simulator.
        if (result.matched == true && !chips::configBytesMatch(chipConfig(), chip(), editor.controls)) {
            return "a configuration verify matched bytes the chip does not hold";
        }
        return common(result);
    }

    std::string compareConfig() {
        chips::ConfigEditorState editor = chips::InitialConfigEditor(chip());
        // Half of the cases put a random high byte into the chip. It may happen to equal the
        // wanted one, which does no harm, as the result is judged against the real contents.
        if (coin()) {
            simChip().setConfigByte(sim::ConfigByte::High, byte());
        }
        arm();
        const auto result = operations::CompareConfigBytes(rig().link, chip(), editor.controls);
        if ((result.matched == true || lastLine() == lines::kMatch) &&
            !chips::configBytesMatch(chipConfig(), chip(), editor.controls)) {
            return "a configuration compare matched bytes the chip does not hold";
        }
        return common(result);
    }

    std::string writeLock() {
        chips::LockEditorState editor;
        chips::ArrangeLockEditorForChip(editor);
        // The choice is made after the arrangement, so the lists are already in place when one of
        // the first three items is selected.
        editor.selection.memoryLock = pick(3);
        editor.writeEnabled = true;
        arm();
        const auto result = operations::WriteLock(rig().link, chip(), editor, coin());
        // The wanted lock byte depends on the chip family, so the family goes into the comparison
        // along with the selection.
        if (result.matched == true && !chips::LockByteMatches(chip().family, simChip().readLock(), editor.selection)) {
            return "a lock verify matched a byte the chip does not hold";
        }
        return common(result);
    }

    std::string readLock() {
        chips::LockEditorState editor;
        chips::ArrangeLockEditorForChip(editor);
        // Bits 7 to 2 are set and the lowest two are random, giving 0xFC to 0xFF. It goes straight
        // into the simulator, before the fault is armed.
        simChip().writeLock(static_cast<std::uint8_t>(0xFC | pick(4)));
        arm();
        const auto result = operations::ReadLock(rig().link, chip(), editor);
        // The read fills editor.selection, which is compared with the chip only when the closing
        // line says the read was complete.
        if (lastLine() == lines::kRead &&
            !chips::LockByteMatches(chip().family, simChip().readLock(), editor.selection)) {
            return "a complete lock read shows a byte the chip does not hold";
        }
        return common(result);
    }

    std::string signature() {
        arm();
        const auto result = operations::ShowSignature(rig().link, chip());
        // With fewer than three bytes read there is no full signature to compare, and only the
        // common rules apply.
        if (result.bytesRead == 3) {
            const auto expected = simChip().signature();
            const auto& log = rig().log.lines;
            const auto heading = std::find(log.begin(), log.end(), lines::kSignatureHeading);
            // Four lines are needed: the heading and the three bytes after it. If the heading is
            // missing, find returns end and the distance is 0, so the first condition stops the
            // indexing.
            if (log.end() - heading < 4 || heading[1] != images::FormatHexByte(expected[0]) ||
                heading[2] != images::FormatHexByte(expected[1]) || heading[3] != images::FormatHexByte(expected[2])) {
                return "a signature read shows bytes the chip does not hold";
            }
        }
        return common(result);
    }

    std::mt19937_64 random_;
    int chipIndex_ = 0;
    std::unique_ptr<OperationRig> rig_;
    sim::TransferFault fault_;
    std::string description_;
};

TEST(FaultSoak, RandomOperationsUnderOneRandomFaultNeverReportWhatTheChipDenies) {
    // 0 stands for no replay. Any other value runs that one seed and ignores STRIZH_SOAK_CASES.
    const std::uint64_t replay = EnvNumber("STRIZH_SOAK_SEED", 0);
    const auto cases = replay != 0 ? 1 : EnvNumber("STRIZH_SOAK_CASES", 3000);
    // std::random_device yields 32-bit values, so two of them are joined into a 64-bit base.
    const std::uint64_t base = std::random_device{}() | (std::uint64_t{std::random_device{}()} << 32);
    for (std::uint64_t i = 0; i < cases; ++i) {
        // Setting the lowest bit keeps the seed from being 0, which could not be replayed because
        // 0 means that no seed was given.
        const std::uint64_t seed = replay != 0 ? replay : (base + i) | 1;
        Soak soak(seed);
        std::string broken;
        // An exception that leaves an operation is a failure of the case. The Soak object lives
        // outside the try block, so its description can still be printed.
        try {
            broken = soak.run();
        } catch (const std::exception& error) {
            broken = std::string("escaped exception: ") + error.what();
        }
        if (!broken.empty()) {
            ADD_FAILURE() << broken << " (" << soak.description() << "); replay with STRIZH_SOAK_SEED=" << seed;
            // Stops at the first failing seed, leaving one case to replay.
            return;
        }
    }
}

} // namespace
} // namespace strizh::testing
