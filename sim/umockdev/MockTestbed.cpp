/*
 * Ties one umockdev testbed to the lifetime of a C++ object: the constructor creates it after
 * checking the preload, and the destructor drops the reference. Failures reported through GLib
 * while adding a device come out as std::runtime_error.
 */
#include "sim/umockdev/MockTestbed.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <umockdev.h>

namespace strizh::sim::umockdev {

bool MockTestbed::PreloadActive() {
    // The variable may list several libraries, with full paths, so a substring match decides.
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr;
}

MockTestbed::MockTestbed() {
    if (!PreloadActive()) {
        throw std::runtime_error("umockdev is not preloaded: run this program under umockdev-wrapper");
    }
    testbed_ = umockdev_testbed_new();
}

MockTestbed::~MockTestbed() {
    g_object_unref(testbed_);
}

void MockTestbed::add(const std::string& description) {
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, description.c_str(), &error)) {
        // The text is copied first, because g_clear_error frees the message with the error.
        std::string message = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("umockdev rejected the device description: " + message);
    }
}

void MockTestbed::remove(const std::string& sysfsPath) {
    umockdev_testbed_remove_device(testbed_, sysfsPath.c_str());
}

} // namespace strizh::sim::umockdev
