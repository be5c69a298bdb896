#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

namespace strizh::windowtest {

// Answers the modal boxes as they open, one handler per box, in order. The handlers run from
// the event loop of the box itself.
class ModalAnswers {
  public:
    explicit ModalAnswers(std::vector<std::function<void(QWidget&)>> answers) : answers_(std::move(answers)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* box = QApplication::activeModalWidget();
            if (box == nullptr || box == last_ || next_ >= answers_.size()) {
                return;
            }
            last_ = box;
            answers_[next_++](*box);
        });
        timer_.start(5);
    }
    [[nodiscard]] std::size_t answered() const { return next_; }

  private:
    std::vector<std::function<void(QWidget&)>> answers_;
    std::size_t next_ = 0;
    QWidget* last_ = nullptr;
    QTimer timer_;
};

} // namespace strizh::windowtest
