#pragma once

#include <QObject>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace strizh::windowtest {

using TestFactory = std::function<std::unique_ptr<QObject>()>;

inline std::vector<TestFactory>& TestRegistry() {
    static std::vector<TestFactory> factories;
    return factories;
}

struct RegisterTest {
    explicit RegisterTest(TestFactory factory) { TestRegistry().push_back(std::move(factory)); }
};

} // namespace strizh::windowtest

// Registers a test class (a QObject with private slots as test functions) to be run by main.
#define WINDOW_TEST(Class)                                                                                   \
    static const strizh::windowtest::RegisterTest Class##Registration {                                      \
        [] { return std::unique_ptr<QObject>(new Class); }                                                   \
    }
