#pragma once

#include <string_view>

namespace strizh::report {

// The few message boxes the engine asks for ("Программатор не подключен", a typed field
// that is no number). The window shows a QMessageBox; tests record the text.
class Prompt {
public:
    virtual ~Prompt() = default;
    virtual void showError(std::string_view text) = 0;
};

} // namespace strizh::report
