// Runs the production window's tests on a screen the size of the station's, 1024×768, with a home
// folder of their own that must stay empty.
#include "app/ToolkitLanguage.h"
#include "qtsupport/TestSurroundings.h"

#include <QApplication>
#include <QTest>

#include <memory>

std::unique_ptr<QObject> MakeProductionTextsTest();
std::unique_ptr<QObject> MakeProductionWindowTest();
std::unique_ptr<QObject> MakeProductionStationTest();

int main(int argc, char** argv) {
    const strizh::qtsupport::TestSurroundings surroundings(1024, 768);
    QApplication application(argc, argv);
    strizh::app::SpeakRussian(application);
    int failures = 0;
    for (const auto make : {MakeProductionTextsTest, MakeProductionWindowTest, MakeProductionStationTest}) {
        const std::unique_ptr<QObject> test = make();
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
