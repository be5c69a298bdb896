#include "app/ListTexts.h"

namespace strizh::app::lists {

QStringList BootSizeTexts(const chips::ChipModel& chip) {
    QStringList texts;
    for (std::size_t bits = 0; bits < chip.bootSizeWords.size(); ++bits) {
        // The largest area, first in the list, is counted in "слова"; the others in "слов".
        texts.append(QStringLiteral("Объем области загрузчика - %1 %2")
                         .arg(chip.bootSizeWords[bits])
                         .arg(bits == 0 ? QStringLiteral("слова") : QStringLiteral("слов")));
    }
    return texts;
}

} // namespace strizh::app::lists
