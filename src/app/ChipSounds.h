#pragma once

#include <memory>

// The tones of the production window: one for a good chip, another for a bad one, so that an
// operator who looks at the next chip still hears the verdict.
namespace strizh::app {

class ChipSounds {
  public:
    virtual ~ChipSounds() = default;
    virtual void chipPassed() = 0;
    virtual void chipFailed() = 0;
};

// Two short tones through the sound device (Qt Multimedia); where there is none, the system's bell:
// once for a good chip, twice for a bad one. Needs a QApplication.
[[nodiscard]] std::unique_ptr<ChipSounds> MakeChipSounds();

} // namespace strizh::app
