#include "chips/ConfigEditor.h"
#include "engine/support/OperationRig.h"
#include "operations/ClockChangeQuestion.h"
#include "operations/ConfigOperations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace strizh::testing {
namespace {

using operations::ClockChangeQuestionGate;
using operations::ClockKind;
using operations::OperationStatus;
using sim::BulkStep;
using sim::ConfigByte;
using sim::Read;
using sim::TransferFault;
using sim::Write;

const auto kEnable = Exchange({0xAC, 0x53, 0x00, 0x00}, 5000);
const auto kLeave = Exchange({0xAA, 0xAA, 0x00, 0x00}, 5000);
const auto kReadLow = Exchange({0x50, 0x00, 0x00, 0x00}, 1000);

constexpr int kIsp125k = 4;
constexpr int kClk1M = 2;

// ATmega16 from the factory: low 0xE1 (internal RC, 1 MHz), high 0x99. Its controls are decoded
// from the bytes the test wants written.
struct QuestionRig : OperationRig {
    QuestionRig(int chipIndex, std::uint8_t low, std::uint8_t high)
        : OperationRig(chipIndex), editor(chips::InitialConfigEditor(chips::chipAt(chipIndex))),
          gate(kIsp125k, kClk1M, [this](const std::string& text) {
              questions.push_back(text);
              return answer;
          }) {
        chips::ConfigBytes bytes;
        bytes.low = low;
        bytes.high = high;
        chips::decodeConfigBytes(bytes, chip, editor.controls);
    }
    operations::OperationResult write() {
        return operations::WriteConfig(link, chip, editor.controls, false, &gate);
    }
    chips::ConfigEditorState editor;
    std::vector<std::string> questions;
    bool answer = false;
    ClockChangeQuestionGate gate;
};

TEST(ClockChangeQuestion, AChangeOfKindIsAskedAndNoWritesNothing) {
    QuestionRig rig(1, 0xFF, 0x99); // a crystal of 3 to 8 MHz
    const auto result = rig.write();
    EXPECT_EQ(result.status, OperationStatus::Stopped);
    ASSERT_EQ(rig.questions.size(), 1u);
    EXPECT_EQ(rig.questions[0], operations::ClockChangeQuestionText(ClockKind::InternalRc, ClockKind::Crystal));
    EXPECT_EQ(rig.log.lines, Lines({"Конфигурация не записана: тактирование микросхемы не изменено"}));
    EXPECT_EQ(rig.steps(), Sequence({kEnable, kReadLow, kLeave}));
    EXPECT_EQ(rig.simChip().configByte(ConfigByte::Low), 0xE1);
    EXPECT_FALSE(rig.adapter.programmingMode());
}

TEST(ClockChangeQuestion, YesWritesInTheSameSession) {
    QuestionRig rig(1, 0xFF, 0x99);
    rig.answer = true;
    const auto result = rig.write();
    EXPECT_EQ(result.status, OperationStatus::Completed);
    EXPECT_EQ(rig.questions.size(), 1u);
    EXPECT_EQ(rig.log.lines, Lines({"Программирование выполнено"}));
    EXPECT_EQ(rig.steps(), Sequence({kEnable, kReadLow, Exchange({0xAC, 0xA0, 0x00, 0xFF}, 1000),
                                     Exchange({0xAC, 0xA8, 0x00, 0x99}, 1000), kLeave}));
    EXPECT_EQ(rig.simChip().configByte(ConfigByte::Low), 0xFF);
}

// Settings of the kind the chip runs from now, and any setting of an 8051 chip, ask nothing; the
// 8051 chip is not even read.
TEST(ClockChangeQuestion, AKeptKindAsksNothing) {
    const struct {
        int chip;
        std::uint8_t now;
        std::uint8_t next;
        bool read;
    } cases[] = {
        {1, 0xE1, 0xE4, true},  // internal RC 1 MHz to 8 MHz
        {1, 0xEF, 0xEC, true},  // crystal to crystal
        {1, 0xEF, 0xE1, true},  // back to the internal RC: nothing is needed on XTAL1
        {5, 0x1E, 0x10, false}, // ЛМ201
    };
    for (const auto& c : cases) {
        QuestionRig rig(c.chip, c.next, 0x99);
        rig.simChip().setConfigByte(ConfigByte::Low, c.now);
        const auto result = rig.write();
        EXPECT_EQ(result.status, OperationStatus::Completed) << int(c.next);
        EXPECT_TRUE(rig.questions.empty()) << int(c.next);
        EXPECT_EQ(rig.log.lines, Lines({"Программирование выполнено"})) << int(c.next);
        const std::vector<BulkStep> steps = rig.steps();
        const std::vector<BulkStep> head(steps.begin(), steps.begin() + 4);
        EXPECT_EQ(head == Sequence({kEnable, kReadLow}), c.read) << int(c.next);
    }
}

// What the chip runs from now is not known: nothing is written, and the log says why.
TEST(ClockChangeQuestion, AnUnreadLowByteWritesNothing) {
    QuestionRig rig(1, 0xE4, 0x99);
    rig.bus.injectFault(TransferFault{}.onWrites().forCommand({0x50, 0x00}));
    const auto result = rig.write();
    EXPECT_EQ(result.status, OperationStatus::Stopped);
    EXPECT_TRUE(rig.questions.empty());
    EXPECT_EQ(rig.log.lines, Lines({"Программирование...", "ERR\n",
                                    "Конфигурация не записана: не удалось прочитать тактирование микросхемы"}));
    EXPECT_EQ(rig.simChip().configByte(ConfigByte::Low), 0xE1);
    EXPECT_FALSE(rig.adapter.programmingMode());
}

} // namespace
} // namespace strizh::testing
