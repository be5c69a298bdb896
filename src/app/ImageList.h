#pragma once

#include <QIcon>
#include <QList>

namespace strizh::app {

// The picture list of the connect button: picture 0 is the not-connected glyph, picture 1
// the connected one, both 48 x 48 on white.
class ImageList {
  public:
    ImageList();

    [[nodiscard]] QIcon picture(int index) const;
    [[nodiscard]] int count() const { return static_cast<int>(pictures_.size()); }

    static constexpr int kSide = 48;

  private:
    QList<QIcon> pictures_;
};

} // namespace strizh::app
