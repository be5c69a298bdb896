#pragma once

#include <QTemporaryDir>

namespace strizh::app {

// Points the toolkit's own user settings (the file dialogs keep their visited folders there) at
// a temporary folder that is removed with this object, so nothing is stored between runs and no
// earlier run's history shows. Whatever writes those settings must be gone before this object.
class TransientSettings {
  public:
    TransientSettings();

  private:
    QTemporaryDir folder_;
};

} // namespace strizh::app
