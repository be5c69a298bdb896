// The CLI and the window leave the same bytes in the chip for the same file and chip: the window
// opens the file with its open button and writes it with its write button (erase first and verify
// after switched on), the CLI runs --erase --write-flash FILE --verify-flash.
#include "CliHarness.h"
#include "app/OperatorDialogs.h"
#include "app/USB_LPT.h"
#include "sim/SimChip.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <deque>
#include <memory>

namespace strizh::clitest {
namespace {

// Dialogs that answer at once: the open dialog returns the queued paths in turn.
class AnsweringDialogs final : public app::OperatorDialogs {
  public:
    void showError(const QString&) override {}
    void showMessage(const QString&) override {}
    bool askYesNo(const QString&) override { return false; }
    std::optional<QString> openFile(const QString&) override {
        if (paths.empty()) {
            return std::nullopt;
        }
        QString path = paths.front();
        paths.pop_front();
        return path;
    }
    std::optional<QString> saveFile(const QString&, const QString&) override { return std::nullopt; }

    std::deque<QString> paths;
};

template <typename Widget> Widget& Control(app::TForm1& form, const char* name) {
    auto* widget = form.findChild<Widget*>(QString::fromLatin1(name));
    if (widget == nullptr) {
        throw std::runtime_error(std::string("no control ") + name);
    }
    return *widget;
}

// The chip's Flash after the window wrote the file into it.
std::vector<std::uint8_t> WindowWrites(int chipIndex, const std::string& file,
                                       const std::function<void(sim::SimChip&)>& prepare) {
    sim::VirtualBus bus;
    sim::SimChip& chip = bus.attachAdapter().insertChip(chipIndex);
    prepare(chip);
    AnsweringDialogs dialogs;
    app::TForm1 form(bus, &dialogs);
    QComboBox& chips = Control<QComboBox>(form, "ComboBox7");
    chips.setCurrentIndex(chipIndex);
    emit chips.activated(chipIndex);
    Control<QCheckBox>(form, "CheckBox10").setChecked(true); // erase before writing
    Control<QCheckBox>(form, "CheckBox9").setChecked(true);  // verify after
    dialogs.paths.push_back(QString::fromStdString(file));
    Control<QPushButton>(form, "Button1").click(); // open
    Control<QPushButton>(form, "Button3").click(); // write
    return Bytes(chip.flash());
}

std::vector<std::uint8_t> CliWrites(int chipIndex, const std::string& file,
                                    const std::function<void(sim::SimChip&)>& prepare) {
    CliHarness cli;
    sim::SimChip& chip = cli.adapter->insertChip(chipIndex);
    prepare(chip);
    EXPECT_EQ(cli.run({"-c", std::string(chips::chipAt(chipIndex).listText), "--erase", "--write-flash", file,
                       "--verify-flash"}),
              cli::kExitOk)
        << cli.err.str();
    return Bytes(chip.flash());
}

struct ParityCase {
    int chipIndex;
    std::string file;
    std::function<void(sim::SimChip&)> prepare;
};

TEST(CliWindowParity, SameFileSameChipSameBytes) {
    TempDir dir;
    // ЛМ102 splits its Flash by the boot size: a file with data in both areas and gaps between.
    images::MemoryImage split;
    split.putBytes(0, Pattern(0x1000));
    split.putBytes(0x1FC00, Pattern(0x400, 7));
    WriteText(dir.file("split.hex"), images::FormatIntelHex(split, 0x20000));
    const std::string firmware = std::string(STRIZH_TEST_DATA) + "/firmware/";
    const auto asIs = [](sim::SimChip&) {};
    const std::vector<ParityCase> cases = {
        {1, firmware + "atmega16.hex", asIs},
        {3, firmware + "atmega128.hex", asIs},
        {4, dir.file("split.hex"),
         [](sim::SimChip& chip) { chip.setConfigByte(sim::ConfigByte::High, 0x9F); }},
        {5, firmware + "lm201.hex", asIs},
        {6, firmware + "lm202.hex", asIs},
    };
    for (const ParityCase& c : cases) {
        const std::vector<std::uint8_t> window = WindowWrites(c.chipIndex, c.file, c.prepare);
        const std::vector<std::uint8_t> cli = CliWrites(c.chipIndex, c.file, c.prepare);
        EXPECT_EQ(window, cli) << chips::chipAt(c.chipIndex).listText;
        // And the write did something: the chip no longer holds only its erased value.
        EXPECT_NE(std::count(cli.begin(), cli.end(), chips::chipAt(c.chipIndex).blankByte),
                  static_cast<long>(cli.size()))
            << chips::chipAt(c.chipIndex).listText;
    }
}

// Files the CLI refuses before touching the chip, the window's write refuses too (it reloads the
// file, its image window being hidden); files both accept, both write.
TEST(CliWindowParity, SameFileSameRefusal) {
    TempDir dir;
    const struct {
        std::string name;
        std::string text;
        bool written;
    } cases[] = {
        {"cr.hex", ":0400100001020304E2\r:0400200005060708C2\r:00000001FF\r", true},
        {"blank-end.hex", ":0400100001020304E2\r\n:00000001FF\r\n\r\n", true},
        {"two-on-a-line.hex", ":0400100001020304E2:0400200005060708C2\r\n", false},
        {"after-checksum.hex", ":0400100001020304E2 ;\r\n", false},
        {"past-chip.hex", ":0400100001020304E2\r\n:01400000229D\r\n", false},
    };
    for (const auto& c : cases) {
        const std::string file = dir.file(c.name);
        WriteText(file, c.text);
        const auto asIs = [](sim::SimChip&) {};
        const std::vector<std::uint8_t> window = WindowWrites(1, file, asIs);
        CliHarness cli;
        sim::SimChip& chip = cli.adapter->insertChip(1);
        const int code = cli.run({"-c", "Atmega16", "--erase", "--write-flash", file, "--verify-flash"});
        EXPECT_EQ(code, c.written ? cli::kExitOk : cli::kExitUsage) << c.name << cli.err.str();
        const std::vector<std::uint8_t> fromCli = Bytes(chip.flash());
        EXPECT_EQ(window, fromCli) << c.name;
        EXPECT_EQ(window[0x13], c.written ? 0x04 : 0xFF) << c.name;
    }
}

} // namespace
} // namespace strizh::clitest

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
