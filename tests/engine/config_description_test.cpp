// Configuration bytes described as the configuration tab names their fields.
#include "chips/ConfigDescription.h"

#include <gtest/gtest.h>

namespace strizh::chips {
namespace {

// A clear bit means programmed. For the 8051 byte, 0x1E is 0001 1110: bit 3 selects the crystal,
// bit 2 forbids the user page, bit 1 leaves the clock undoubled and bit 4 allows serial
// programming.
TEST(ConfigDescription, NamesEveryFieldOfTheChipsBytes) {
    // Low 0xE1 is 1110 0001: clock 0001, start-up 10, both BOD bits set. High 0x99 is 1001 1001:
    // bit 6 is clear, so JTAGEN is programmed, and boot size 00 is the largest. Bit 5 is clear too
    // but gets no line.
    EXPECT_EQ(DescribeConfigBytes({.low = 0xE1, .high = 0x99, .extended = 0xFD}, chipAt(3)),
              (std::vector<std::string>{
                  "Младший байт: 0xE1",
                  "Калиброванный внутренний RC-генератор: 1 МГц",
                  "Задержка после сброса 65 мс. Задержка по пробуждении - 6 СК",
                  "BODLEVEL: не запрограммирован",
                  "BODEN: не запрограммирован",
                  "Старший байт: 0x99",
                  "OCDEN: не запрограммирован",
                  "JTAGEN: запрограммирован",
                  "CKOPT: не запрограммирован",
                  "EESAVE: не запрограммирован",
                  "Объем области загрузчика - 4096 слова",
                  "BOOTRST: не запрограммирован",
                  "Расширенный байт: 0xFD",
                  "M103: запрограммирован",
                  "WDTON: не запрограммирован",
              }));
    // The 8051 single byte: oscillator, user page, clock doubling, serial programming.
    EXPECT_EQ(DescribeConfigBytes({.low = 0x1E}, chipAt(5)),
              (std::vector<std::string>{"Значение байта: 0x1E", "Кварцевый резонатор",
                                        "Страница пользователя запрещена", "Удвоение частоты отсутствует",
                                        "Разрешение последовательного программирования"}));
}

} // namespace
} // namespace strizh::chips
