// Runs the production window's tests on a screen the size of the station's, 1024×768, with a home
// folder of their own that must stay empty.
#include "app/ToolkitLanguage.h"
#include "qtsupport/TestSurroundings.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

std::unique_ptr<QObject> MakeProductionTextsTest();
std::unique_ptr<QObject> MakeProductionWindowTest();
std::unique_ptr<QObject> MakeProductionStationTest();
std::unique_ptr<QObject> MakeProductionLayoutTest();

int main(int argc, char** argv) {
    const strizh::qtsupport::TestSurroundings surroundings(1024, 768);
    // The sound layer's client keeps its runtime files where a desktop session says, and only
    // without one under the home folder, which must stay empty.
    const QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QApplication application(argc, argv);
    strizh::app::SpeakRussian(application);
    int failures = 0;
    for (const auto make : {MakeProductionTextsTest, MakeProductionWindowTest, MakeProductionStationTest,
                            MakeProductionLayoutTest}) {
        const std::unique_ptr<QObject> test = make();
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
