// Runs every window test class; each registers itself with WINDOW_TEST.
#include "TestRegistry.h"
#include "app/ToolkitLanguage.h"
#include "qtsupport/TestSurroundings.h"

#include <QApplication>

#include <algorithm>
#include <string_view>

// Without arguments every window test runs on a desktop-sized screen; with --small-screen first,
// the small-screen tests run on a 1024×768 one; with --tiny-screen, the tiny-screen tests on an
// 800×600 one.
int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? std::string_view(argv[1]) : std::string_view();
    const bool smallScreen = mode == "--small-screen";
    const bool tinyScreen = mode == "--tiny-screen";
    if (smallScreen || tinyScreen) {
        std::copy(argv + 2, argv + argc + 1, argv + 1); // argv[argc] is null
        --argc;
    }
    // The offscreen screen as large as a desktop's, so that an image window fits beside the
    // main window as it does on one; or as small as the smallest screens the window is made for.
    const strizh::qtsupport::TestSurroundings surroundings(smallScreen ? 1024 : tinyScreen ? 800 : 1600,
                                                           smallScreen ? 768 : tinyScreen ? 600 : 900);
    QApplication application(argc, argv);
    strizh::app::SpeakRussian(application);
    int failures = 0;
    for (const auto& make : smallScreen  ? strizh::windowtest::SmallScreenTestRegistry()
                            : tinyScreen ? strizh::windowtest::TinyScreenTestRegistry()
                                         : strizh::windowtest::TestRegistry()) {
        const std::unique_ptr<QObject> test = make();
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
