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

// The tests that run on a 1024×768 screen, in a run of their own (main's --small-screen).
inline std::vector<TestFactory>& SmallScreenTestRegistry() {
    static std::vector<TestFactory> factories;
    return factories;
}

// The tests that run on an 800×600 screen, in a run of their own (main's --tiny-screen).
inline std::vector<TestFactory>& TinyScreenTestRegistry() {
    static std::vector<TestFactory> factories;
    return factories;
}

struct RegisterTest {
    RegisterTest(std::vector<TestFactory>& registry, TestFactory factory) {
        registry.push_back(std::move(factory));
    }
};

} // namespace strizh::windowtest

// Registers a test class (a QObject with private slots as test functions) to be run by main.
#define WINDOW_TEST(Class)                                                                                   \
    static const strizh::windowtest::RegisterTest Class##Registration {                                      \
        strizh::windowtest::TestRegistry(), [] { return std::unique_ptr<QObject>(new Class); }               \
    }
// Registers a test class that runs on a 1024×768 screen.
#define SMALL_SCREEN_WINDOW_TEST(Class)                                                                      \
    static const strizh::windowtest::RegisterTest Class##Registration {                                      \
        strizh::windowtest::SmallScreenTestRegistry(), [] { return std::unique_ptr<QObject>(new Class); }    \
    }
// Registers a test class that runs on an 800×600 screen.
#define TINY_SCREEN_WINDOW_TEST(Class)                                                                       \
    static const strizh::windowtest::RegisterTest Class##Registration {                                      \
        strizh::windowtest::TinyScreenTestRegistry(), [] { return std::unique_ptr<QObject>(new Class); }     \
    }
