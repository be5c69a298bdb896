// The 8051 chips' Flash write after an erase of the same run: pages that hold only the erased value
// stay out, since the erase left them so; without that erase every page goes out.
#include "CliHarness.h"
#include "sim/SimChip.h"

#include <algorithm>

namespace strizh::clitest {
namespace {

constexpr int kLm201 = 5;
constexpr int kPageBytes = 64;

link::CommandPacket Packet(std::initializer_list<std::uint8_t> bytes) {
    link::CommandPacket packet{};
    std::copy(bytes.begin(), bytes.end(), packet.begin());
    return packet;
}

// The bulk steps of the Flash pages, in order: from the first page-load header to the reply of the
// last page write.
std::vector<sim::BulkStep> PageSteps(const sim::VirtualBus& bus) {
    const std::vector<sim::BulkStep> steps = bus.bulkSteps();
    const auto starts = [](const sim::BulkStep& step, std::uint8_t command) {
        return step.call == sim::UsbCall::BulkWrite && step.bytes.size() >= 2 && step.bytes[0] == command &&
               step.bytes[1] == 0x40;
    };
    const auto isHeader = [&](const sim::BulkStep& step) { return starts(step, 0x48); };
    const auto isPageWrite = [&](const sim::BulkStep& step) { return starts(step, 0x4C); };
    const auto first = std::find_if(steps.begin(), steps.end(), isHeader);
    const auto last = std::find_if(steps.rbegin(), steps.rend(), isPageWrite);
    if (first == steps.end() || last == steps.rend()) {
        return {};
    }
    return {first, last.base() + 1}; // the page write's reply too
}

// What one page sends: header with code 5, its 64 bytes in one data packet, the page write.
void ExpectPage(std::vector<sim::BulkStep>& steps, const std::vector<std::uint8_t>& image, int page) {
    link::CommandPacket data{};
    std::copy_n(image.begin() + page * kPageBytes, kPageBytes, data.begin());
    const auto number = static_cast<std::uint8_t>(page);
    const auto high = static_cast<std::uint8_t>(page >> 8);
    for (const sim::BulkStep& step : {sim::Write(Packet({0x48, 0x40, 0x05}), 1000), sim::Read(1000),
                                      sim::Write(data, 1000), sim::Read(1000),
                                      sim::Write(Packet({0x4C, 0x40, high, number}), 30000), sim::Read(30000)}) {
        steps.push_back(step);
    }
}

// A file over the first seventeen pages whose pages 2 and 5 to 15 hold only FF, on an ЛМ201 that
// still holds an old program everywhere.
struct Lm201Write : ::testing::Test {
    void SetUp() override {
        std::vector<std::uint8_t> bytes = Pattern(17 * kPageBytes);
        std::fill(bytes.begin() + 2 * kPageBytes, bytes.begin() + 3 * kPageBytes, 0xFF);
        std::fill(bytes.begin() + 5 * kPageBytes, bytes.begin() + 16 * kPageBytes, 0xFF);
        image.assign(static_cast<std::size_t>(chips::chipAt(kLm201).flashBytes), 0xFF);
        std::copy(bytes.begin(), bytes.end(), image.begin());
        WriteHexFile(dir.file("fw.hex"), bytes);
        std::fill(chip.flash().begin(), chip.flash().end(), 0x5A);
    }
    TempDir dir;
    CliHarness cli;
    sim::SimChip& chip = cli.adapter->insertChip(kLm201);
    std::vector<std::uint8_t> image; // what the chip must hold
};

TEST_F(Lm201Write, AfterTheRunsEraseOnlyPagesWithDataAreSent) {
    ASSERT_EQ(cli.run({"-c", "ЛМ201", "--erase", "--write-flash", dir.file("fw.hex"), "--verify-flash"}),
              cli::kExitOk)
        << cli.err.str();
    std::vector<sim::BulkStep> expected;
    for (const int page : {0, 1, 3, 4, 16}) {
        ExpectPage(expected, image, page);
    }
    EXPECT_EQ(PageSteps(cli.bus), expected);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), chip.flash().begin()));
}

TEST_F(Lm201Write, WithoutAnEraseEveryPageIsSent) {
    std::fill(chip.flash().begin(), chip.flash().end(), 0xFF); // a chip erased before the run
    ASSERT_EQ(cli.run({"-c", "ЛМ201", "--write-flash", dir.file("fw.hex")}), cli::kExitOk) << cli.err.str();
    std::vector<sim::BulkStep> expected;
    for (int page = 0; page < chips::chipAt(kLm201).flashPageCount; ++page) {
        ExpectPage(expected, image, page);
    }
    EXPECT_EQ(PageSteps(cli.bus), expected);
}

// A second write after the erase may land on pages the first one programmed: it sends every page.
TEST_F(Lm201Write, ASecondWriteAfterTheEraseSendsEveryPage) {
    ASSERT_EQ(cli.run({"-c", "ЛМ201", "--erase", "--write-flash", dir.file("fw.hex"), "--write-flash",
                       dir.file("fw.hex")}),
              cli::kExitOk)
        << cli.err.str();
    std::vector<sim::BulkStep> expected;
    for (const int page : {0, 1, 3, 4, 16}) {
        ExpectPage(expected, image, page);
    }
    const std::vector<sim::BulkStep> steps = PageSteps(cli.bus);
    ASSERT_GT(steps.size(), expected.size());
    const auto between = steps.begin() + static_cast<std::ptrdiff_t>(expected.size());
    EXPECT_EQ(std::vector<sim::BulkStep>(steps.begin(), between), expected);
    std::vector<sim::BulkStep> second;
    for (int page = 0; page < chips::chipAt(kLm201).flashPageCount; ++page) {
        ExpectPage(second, image, page);
    }
    // The second write's own enable and leave lie between the two runs of pages.
    const auto secondStart = std::search(between, steps.end(), second.begin(), second.begin() + 6);
    ASSERT_NE(secondStart, steps.end());
    EXPECT_EQ(std::vector<sim::BulkStep>(secondStart, steps.end()), second);
}

} // namespace
} // namespace strizh::clitest
