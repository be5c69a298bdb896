// strizh-demo: the programmer's window on the virtual bus, with a simulated adapter and a chip
// in its socket attached before the window is built. Its options belong to the demo alone:
//   --chip NAME      the chip in the socket: a chip list text (ЛМ101, Atmega16, ...) or 0..6
//   --empty-socket   the adapter without a chip
//   --no-adapter     nothing on the bus
//   --adapters N     N adapters on the bus, each with the chip (001:001, 001:002, ...)
//   --adapter ID     the adapter the window uses, as strizh --adapter ID
// and the simulator's own (DemoSimulator.h).
#include "app/DemoSimulator.h"
#include "app/Program.h"
#include "app/QtText.h"
#include "chips/ChipModel.h"
#include "sim/VirtualBus.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <optional>
#include <string>

namespace {

std::optional<int> ChipPosition(const QString& name) {
    bool isNumber = false;
    const int number = name.toInt(&isNumber);
    if (isNumber) {
        return number >= 0 && number < strizh::chips::kChipCount ? std::optional<int>(number) : std::nullopt;
    }
    for (const strizh::chips::ChipModel& chip : strizh::chips::chipCatalogue()) {
        for (std::string_view text : {chip.listText, chip.labelText}) {
            if (name.compare(strizh::app::ToQString(text), Qt::CaseInsensitive) == 0) {
                return chip.index;
            }
        }
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Программатор СТРИЖ на имитаторе адаптера"));
    options.addHelpOption();
    const QCommandLineOption chipOption(QStringLiteral("chip"),
                                        QStringLiteral("Микросхема в панельке (имя или номер 0..6)."),
                                        QStringLiteral("имя"), QStringLiteral("ЛМ101"));
    const QCommandLineOption emptySocketOption(QStringLiteral("empty-socket"),
                                               QStringLiteral("Адаптер без микросхемы."));
    const QCommandLineOption noAdapterOption(QStringLiteral("no-adapter"),
                                             QStringLiteral("На шине нет адаптера."));
    const QCommandLineOption adaptersOption(QStringLiteral("adapters"),
                                            QStringLiteral("Адаптеров на шине (от 1 до 16)."),
                                            QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption adapterOption(QStringLiteral("adapter"),
                                           QStringLiteral("Адаптер, с которым работает окно (001:002, ...)."),
                                           QStringLiteral("идентификатор"));
    options.addOptions({chipOption, emptySocketOption, noAdapterOption, adaptersOption, adapterOption});
    strizh::app::DemoSimulator::AddOptions(options);
    options.process(application);

    const std::optional<int> position = ChipPosition(options.value(chipOption));
    if (!position) {
        std::fprintf(stderr, "strizh-demo: неизвестная микросхема «%s»\n",
                     qPrintable(options.value(chipOption)));
        return 2;
    }

    bool isNumber = false;
    const int adapters = options.value(adaptersOption).toInt(&isNumber);
    if (!isNumber || adapters < 1 || adapters > 16) {
        std::fprintf(stderr, "strizh-demo: --adapters ждёт число адаптеров от 1 до 16\n");
        return 2;
    }

    strizh::app::DemoSimulator simulator;
    if (std::string error; !simulator.read(options, strizh::chips::chipAt(*position).isMcs51(), error)) {
        std::fprintf(stderr, "strizh-demo: %s\n", error.c_str());
        return 2;
    }

    strizh::sim::VirtualBus bus;
    for (int i = 0; i < adapters && !options.isSet(noAdapterOption); ++i) {
        strizh::sim::SimAdapter& adapter = bus.attachAdapter();
        // An operator waits as long as with a real adapter.
        adapter.clock().setMode(strizh::sim::ClockMode::Real);
        simulator.setUp(bus, adapter);
        if (!options.isSet(emptySocketOption)) {
            simulator.setUp(adapter.insertChip(*position));
        }
    }
    return strizh::app::RunProgram(bus, options.value(adapterOption).toStdString());
}
