#pragma once

#include "sim/VirtualBus.h"

#include <gtest/gtest.h>

namespace strizh::testing {

// The virtual bus of every test: a protocol violation that an adapter on it recorded and that the
// test did not take (SimAdapter::takeViolations) fails the test when the bus goes.
class StrictBus : public sim::VirtualBus {
  public:
    StrictBus() = default;
    StrictBus(const StrictBus&) = delete;
    StrictBus& operator=(const StrictBus&) = delete;
    ~StrictBus() override {
        for (const sim::ProtocolViolation& violation : violations()) {
            ADD_FAILURE() << "protocol violation: " << sim::Describe(violation);
        }
    }
};

} // namespace strizh::testing
