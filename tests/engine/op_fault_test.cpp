// Every chip operation with the adapter unplugged at its first, a middle and its last transfer,
// and with one reply timing out: the operation ends with the error lines, the button comes back,
// and once the adapter is plugged in again the same operation works.
#include "engine/support/OperationRig.h"
#include "chips/ConfigEditor.h"
#include "chips/LockEditor.h"
#include "operations/ConfigOperations.h"
#include "operations/EepromOperations.h"
#include "operations/FlashOperations.h"
#include "operations/MemoryOperationLines.h"
#include "operations/LockOperations.h"
#include "operations/Signature.h"

#include <functional>
#include <gtest/gtest.h>

namespace strizh::testing {
namespace {

using operations::OperationResult;
using operations::OperationStatus;

const std::string kErr = "ERR\n";
const std::string kUnread = "<unread>";     // the blocks-missing line of the result's first unread address
const std::string kMismatch = "<mismatch>"; // the mismatch line of the result's first mismatch
const std::string kHints = "<hints>";       // the eight enable-failure lines
const std::string kRecommendation = "Рекомендация: уменьшите скорость работы SPI \"Установки\"";
const std::string kExchange = "Во время операции были ошибки обмена с программатором";
const std::string kSilent = "Программатор перестал отвечать, операция прервана";

std::vector<std::string> Expand(const std::vector<std::string>& pattern, const OperationResult& result) {
    std::vector<std::string> lines;
    for (const std::string& line : pattern) {
        if (line == kHints) {
            lines.insert(lines.end(), EnableFailureLines().begin(), EnableFailureLines().end());
        } else if (line == kUnread) {
            lines.push_back(result.firstUnread ? operations::lines::BlocksMissingLine(*result.firstUnread)
                                               : "?");
        } else if (line == kMismatch) {
            lines.push_back(result.firstMismatch ? operations::lines::MismatchLine(*result.firstMismatch)
                                                 : "?");
        } else {
            lines.push_back(line);
        }
    }
    return lines;
}

struct FaultCase {
    const char* name;
    int chip;
    std::function<void(OperationRig&)> prepare;
    std::function<OperationResult(OperationRig&)> run;
    // The log after an unplug before the first, at the middle and before the last transfer.
    std::vector<std::string> unpluggedFirst;
    std::vector<std::string> unpluggedMiddle;
    std::vector<std::string> unpluggedLast;
    bool hasButton = true;
};

void FillFlash(OperationRig& rig, std::string_view text) {
    FillImage(rig.flash, rig.chip.flashBytes, text);
}
void FillEeprom(OperationRig& rig, std::string_view text) {
    FillImage(rig.eeprom, rig.chip.eepromBytes, text);
}

std::vector<FaultCase> Cases() {
    return {
        {"ReadFlash",
         2,
         [](OperationRig&) {},
         [](OperationRig& r) { return operations::ReadFlash(r.link, r.chip, r.flash, r.progress, r.button); },
         {"Чтение...", kErr, kHints, kErr},
         {"Чтение...", kErr, kErr, kErr, kSilent},
         {"Чтение выполнено"}},
        {"CompareFlash",
         2,
         [](OperationRig& r) { FillFlash(r, "FF"); },
         [](OperationRig& r) {
             return operations::CompareFlash(r.link, r.chip, r.flash, r.progress, r.button);
         },
         {kErr, kErr, kHints},
         {"Сравнение..", kErr, kErr, kErr, kSilent},
         {"Совпадение"}},
        {"EraseChip",
         2,
         [](OperationRig&) {},
         [](OperationRig& r) { return operations::EraseChip(r.link, r.chip, r.progress, r.button); },
         {"Стирание...", kErr, kErr, kHints},
         {"Стирание выполнено", kExchange},
         {"Стирание выполнено", kExchange}},
        {"WriteFlash with verify",
         2,
         [](OperationRig& r) { FillFlash(r, "12"); },
         [](OperationRig& r) {
             return operations::WriteFlash(
                 r.link, r.chip, r.flash, r.eeprom,
                 {.eraseFirst = false, .verifyAfter = true, .imageWindowVisible = true}, r.progress,
                 {r.button, r.otherButton, r.otherButton});
         },
         {"Программирование...", kErr, kErr, kHints},
         {"Программирование...", kErr, kErr, kErr, kSilent}, // and no verify
         {"Совпадение"}},
        {"ReadEeprom",
         2,
         [](OperationRig&) {},
         [](OperationRig& r) {
             return operations::ReadEeprom(r.link, r.chip, false, r.eeprom, r.progress, r.button);
         },
         {"Чтение...", kErr, kHints, kErr},
         {"Чтение...", kErr, kErr, kErr, kSilent},
         {"Чтение выполнено"}},
        {"CompareEeprom",
         2,
         [](OperationRig& r) { FillEeprom(r, "FF"); },
         [](OperationRig& r) {
             return operations::CompareEeprom(r.link, r.chip, false, r.eeprom, r.progress, r.button);
         },
         {"Сравнение...", kErr, kErr, kHints},
         {"Сравнение...", kErr, kErr, kErr, kSilent},
         {"Совпадение"}},
        {"WriteEeprom with verify",
         2,
         [](OperationRig& r) { FillEeprom(r, "12"); },
         [](OperationRig& r) {
             return operations::WriteEeprom(
                 r.link, r.chip, r.eeprom, r.flash,
                 {.userPage = false, .verifyAfter = true, .imageWindowVisible = true}, r.progress,
                 {r.button, r.otherButton});
         },
         {"Программирование...", kErr, kErr, kHints},
         {"Программирование...", kErr, kErr, kErr, kSilent},
         {"Совпадение"}},
        {"WriteEeprom pages",
         6,
         [](OperationRig& r) { FillEeprom(r, "12"); },
         [](OperationRig& r) {
             return operations::WriteEeprom(
                 r.link, r.chip, r.eeprom, r.flash,
                 {.userPage = false, .verifyAfter = false, .imageWindowVisible = true}, r.progress,
                 {r.button, r.otherButton});
         },
         {"Программирование...", kErr, kErr, kHints},
         {"Программирование...", kErr, kErr, kErr, kSilent},
         {"Программирование выполнено", kErr}},
        {"WriteEeprom user page with verify",
         5,
         [](OperationRig& r) { FillImage(r.eeprom, 64, "12"); },
         [](OperationRig& r) {
             return operations::WriteEeprom(
                 r.link, r.chip, r.eeprom, r.flash,
                 {.userPage = true, .verifyAfter = true, .imageWindowVisible = true}, r.progress,
                 {r.button, r.otherButton});
         },
         {"Программирование...", kErr, kErr, kHints},
         {"Сравнение...", kErr, kErr, kHints},
         {"Совпадение"}},
        {"ShowSignature",
         0,
         [](OperationRig&) {},
         [](OperationRig& r) { return operations::ShowSignature(r.link, r.chip); },
         {kErr, kHints, kErr},
         {"Сигнатура микросхемы:", kErr, "??", "??", "??", kErr},
         {"Сигнатура микросхемы:", "1E", "93", "08", kErr},
         false},
    };
}

// Transfers of a clean run.
int CleanTransfers(const FaultCase& c) {
    OperationRig rig(c.chip);
    c.prepare(rig);
    const auto result = c.run(rig);
    EXPECT_TRUE(result.succeeded()) << c.name;
    return rig.transfers();
}

TEST(OperationFaults, UnpluggedAtTheFirstMiddleAndLastTransfer) {
    for (const FaultCase& c : Cases()) {
        const int transfers = CleanTransfers(c);
        struct Point {
            const char* where;
            int before;
            const std::vector<std::string>& lines;
        };
        for (const Point& point :
             {Point{"first", 0, c.unpluggedFirst}, Point{"middle", transfers / 2, c.unpluggedMiddle},
              Point{"last", transfers - 1, c.unpluggedLast}}) {
            SCOPED_TRACE(std::string(c.name) + ", unplugged at the " + point.where + " transfer");
            OperationRig rig(c.chip);
            c.prepare(rig);
            rig.bus.unplugAfterTransfers(point.before);
            const auto result = c.run(rig);
            EXPECT_FALSE(result.succeeded());
            EXPECT_GT(result.failedTransfers, 0u);
            EXPECT_EQ(rig.log.lines, Expand(point.lines, result));
            EXPECT_EQ(rig.button.toggledOnce(), c.hasButton);

            rig.plugBackIn();
            c.prepare(rig);
            rig.button.events.clear();
            EXPECT_TRUE(c.run(rig).succeeded());
            EXPECT_EQ(rig.button.toggledOnce(), c.hasButton);
        }
    }
}

TEST(OperationFaults, OneReplyTimingOut) {
    for (const FaultCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const int replies = CleanTransfers(c) / 2;
        OperationRig rig(c.chip);
        c.prepare(rig);
        rig.bus.injectFault(sim::TransferFault{}.onReads().timingOut().at(replies / 2 + 1));
        const auto result = c.run(rig);
        EXPECT_EQ(result.status, OperationStatus::Completed);
        EXPECT_EQ(result.failedTransfers, 1u);
        EXPECT_EQ(rig.button.toggledOnce(), c.hasButton);
        // Every later transfer went through: the lost reply left nothing behind for the next read,
        // and the one short read that looked for it before the next command found nothing.
        const auto steps = rig.steps();
        EXPECT_EQ(std::count_if(steps.begin(), steps.end(), [](const sim::BulkStep& s) { return s.result < 0; }),
                  2);
        EXPECT_EQ(std::count(steps.begin(), steps.end(), sim::Read(link::kDrainTimeoutMs, sim::kResultTimedOut)),
                  1);
        EXPECT_FALSE(rig.adapter.programmingMode());
    }
}

// The operations the table above leaves out, each with enough transfers after programming enable
// for a run of failures. Their own tests state their lines.
struct SmallCase {
    const char* name;
    int chip;
    std::function<OperationResult(OperationRig&)> run;
};

std::vector<SmallCase> SmallCases() {
    return {
        {"ReadConfigBytes",
         3,
         [](OperationRig& r) {
             chips::ConfigEditorState editor = chips::InitialConfigEditor(r.chip);
             return operations::ReadConfigBytes(r.link, r.chip, editor);
         }},
        {"CompareConfigBytes",
         3,
         [](OperationRig& r) {
             return operations::CompareConfigBytes(r.link, r.chip, chips::InitialConfigEditor(r.chip).controls);
         }},
        {"WriteConfig with verify",
         3,
         [](OperationRig& r) {
             return operations::WriteConfig(r.link, r.chip, chips::InitialConfigEditor(r.chip).controls, true);
         }},
        {"WriteLock of an ЛМ101",
         0,
         [](OperationRig& r) {
             chips::LockEditorState editor;
             chips::ArrangeLockEditorForChip(editor);
             editor.writeEnabled = true;
             return operations::WriteLock(r.link, r.chip, editor, true);
         }},
        {"WriteFlash of 128 KB with verify",
         3,
         [](OperationRig& r) {
             FillImage(r.flash, r.chip.flashBytes, "12");
             return operations::WriteFlash(r.link, r.chip, r.flash, r.eeprom,
                                           {.eraseFirst = false, .verifyAfter = true, .imageWindowVisible = true},
                                           r.progress, {r.button, r.otherButton, r.otherButton});
         }},
    };
}

// Programming enable is answered, then the adapter answers nothing at all (every transfer waits out
// its time-out): the operation stops after three failed transfers with the stop line under their
// error lines, runs no verify and fails, and the operator waits for those three alone.
TEST(OperationFaults, AnAdapterThatStopsAnsweringStopsTheOperation) {
    std::vector<SmallCase> cases = SmallCases();
    for (const FaultCase& c : Cases()) {
        // The erase, the user-page write and the signature display have too few transfers left for
        // a run: their wait is bounded by those few.
        const std::string name = c.name;
        if (name != "EraseChip" && name != "WriteEeprom user page with verify" && name != "ShowSignature") {
            cases.push_back({c.name, c.chip, [c](OperationRig& r) {
                                 c.prepare(r);
                                 return c.run(r);
                             }});
        }
    }
    for (const SmallCase& c : cases) {
        SCOPED_TRACE(c.name);
        OperationRig rig(c.chip);
        rig.bus.injectFault(sim::TransferFault{}.timingOut().at(3).always());
        const auto result = c.run(rig);
        EXPECT_EQ(result.status, OperationStatus::AdapterSilent);
        EXPECT_EQ(result.failedTransfers, 3u);
        EXPECT_FALSE(result.verify.has_value());
        EXPECT_FALSE(result.succeeded());
        ASSERT_GE(rig.log.lines.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(rig.log.lines.end() - 4, rig.log.lines.end()),
                  (std::vector<std::string>{kErr, kErr, kErr, kSilent}));
        // Three time-outs of at most 30 s (a page write) and nothing else.
        EXPECT_LE(rig.adapter.clock().now(), std::chrono::milliseconds(3 * 30000));
        // Enable, and the three that failed, besides short reads looking for late replies.
        const auto steps = rig.steps();
        EXPECT_EQ(std::count_if(steps.begin(), steps.end(),
                                [](const sim::BulkStep& s) { return s.timeoutMs != link::kDrainTimeoutMs; }),
                  5);
    }
}

// The reply of one command arrives after its read gave up. Wherever that happens, the link throws
// it away with a short read before the next command, so every later command gets its own reply:
// the operation counts one failure and nothing more, reads store the chip's bytes, and nothing is
// left in the adapter's endpoint.
TEST(OperationFaults, ALateReplyIsNeverTakenForAnotherCommands) {
    for (const FaultCase& c : Cases()) {
        const int replies = CleanTransfers(c) / 2;
        for (const int late : {1, 2, replies / 2 + 1, replies}) {
            SCOPED_TRACE(std::string(c.name) + ", late reply " + std::to_string(late));
            OperationRig rig(c.chip);
            c.prepare(rig);
            rig.bus.injectFault(sim::TransferFault{}.onReads().late().at(late));
            const auto result = c.run(rig);
            EXPECT_FALSE(result.succeeded());
            EXPECT_EQ(result.failedTransfers, 1u);
            if (late == 1 && c.hasButton) {
                EXPECT_EQ(result.status, OperationStatus::EnableRefused); // a late 0x53 is no enable
            }
            const auto steps = rig.steps();
            const auto timedOut = std::find_if(steps.begin(), steps.end(), [](const sim::BulkStep& s) {
                return s.result == sim::kResultTimedOut;
            });
            ASSERT_NE(timedOut, steps.end());
            if (timedOut + 1 != steps.end()) {
                EXPECT_EQ(timedOut[1], sim::Read(link::kDrainTimeoutMs)); // the late reply, thrown away
            }
            EXPECT_EQ(rig.adapter.pendingReplies(), late == replies ? 1u : 0u);
            if (std::string(c.name) == "ReadFlash" && result.firstUnread) {
                const auto block = *result.firstUnread / 128;
                for (std::uint32_t a = 0; a < static_cast<std::uint32_t>(rig.chip.flashBytes); ++a) {
                    if (a / 128 != block) {
                        ASSERT_EQ(rig.flash.byteAt(a), rig.simChip().flash()[a]) << a;
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace strizh::testing
