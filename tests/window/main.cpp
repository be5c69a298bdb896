// Runs every window test class; each registers itself with WINDOW_TEST.
#include "TestRegistry.h"
#include "app/ToolkitLanguage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <string_view>

// Without arguments every window test runs on a desktop-sized screen; with --small-screen first,
// the small-screen tests run on a 1024×768 one.
int main(int argc, char** argv) {
    const bool smallScreen = argc > 1 && std::string_view(argv[1]) == "--small-screen";
    if (smallScreen) {
        std::copy(argv + 2, argv + argc + 1, argv + 1); // argv[argc] is null
        --argc;
    }
    // A home folder of its own, empty, so that a test can tell whether the window stores anything.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(QDir(home.path()).filePath(QStringLiteral(".config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(QDir(home.path()).filePath(QStringLiteral(".local/share"))));
    QTemporaryDir platform;
    // The offscreen screen as large as a desktop's, so that an image window fits beside the
    // main window as it does on one; or as small as the smallest screen the window is made for.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const QString screens = QDir(platform.path()).filePath(QStringLiteral("offscreen.json"));
        QFile file(screens);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(
                smallScreen
                    ? R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1024, "height": 768,)"
                    : R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1600, "height": 900,)");
            file.write(R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        }
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
    }
    QApplication application(argc, argv);
    strizh::app::SpeakRussian(application);
    int failures = 0;
    for (const auto& make :
         smallScreen ? strizh::windowtest::SmallScreenTestRegistry() : strizh::windowtest::TestRegistry()) {
        const std::unique_ptr<QObject> test = make();
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
