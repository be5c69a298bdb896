#pragma once

#include <string>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace strizh::sim::umockdev {

// A umockdev testbed: from construction to destruction, the preloaded umockdev library shows
// this process a private /sys and /dev instead of the machine's. The process must run under
// umockdev-wrapper (LD_PRELOAD of libumockdev-preload); the constructor refuses otherwise, since
// every file access would then reach the real machine.
class MockTestbed {
  public:
    MockTestbed();
    ~MockTestbed();
    MockTestbed(const MockTestbed&) = delete;
    MockTestbed& operator=(const MockTestbed&) = delete;

    [[nodiscard]] static bool PreloadActive();

    // Adds devices written in umockdev's text format; throws std::runtime_error on a parse error.
    void add(const std::string& description);
    // Removes a device by its sysfs path ("/sys/devices/...").
    void remove(const std::string& sysfsPath);

    [[nodiscard]] UMockdevTestbed* native() const { return testbed_; }

  private:
    UMockdevTestbed* testbed_;
};

} // namespace strizh::sim::umockdev
