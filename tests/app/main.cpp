// Runs the production window's tests on a screen the size of the station's, 1024×768, with a home
// folder of their own that must stay empty.
#include "app/ToolkitLanguage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

std::unique_ptr<QObject> MakeProductionTextsTest();
std::unique_ptr<QObject> MakeProductionWindowTest();
std::unique_ptr<QObject> MakeProductionStationTest();

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(QDir(home.path()).filePath(QStringLiteral(".config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(QDir(home.path()).filePath(QStringLiteral(".local/share"))));
    QTemporaryDir platform;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const QString screens = QDir(platform.path()).filePath(QStringLiteral("offscreen.json"));
        QFile file(screens);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1024, "height": 768,)"
                       R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        }
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
    }
    QApplication application(argc, argv);
    strizh::app::SpeakRussian(application);
    int failures = 0;
    for (const auto make : {MakeProductionTextsTest, MakeProductionWindowTest, MakeProductionStationTest}) {
        const std::unique_ptr<QObject> test = make();
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
