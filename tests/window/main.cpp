// Runs every window test class; each registers itself with WINDOW_TEST.
#include "TestRegistry.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    int failures = 0;
    for (const auto& make : strizh::windowtest::TestRegistry()) {
        const std::unique_ptr<QObject> test = make();
        failures += QTest::qExec(test.get(), argc, argv);
    }
    return failures == 0 ? 0 : 1;
}
