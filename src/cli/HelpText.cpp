/*
 * Holds the complete help text of the command line as one constant string in Russian. Nothing is
 * computed or looked up, so the text does not follow the option parser, the chip list or the exit
 * codes by itself. Whoever changes an option, a default, a file format or an exit code has to
 * change the matching paragraph here as well. The text goes from the chip and adapter options
 * through actions, files, output and serial production to exit codes and examples.
 */
#include "cli/HelpText.h"

namespace strizh::cli {

// Returns a view of a string literal, which lives as long as the program, so callers may keep the
// view and nothing is allocated. Several statements in the text are promises that other code
// keeps. The gang run, for example, returns its no-adapter code when no chosen adapter can be
// used, and its failure code when an adapter drops out, as the exit code table says. Likewise,
// Ctrl+C finishing the current chip is described under --repeat, the mode in which the gang run
// installs its interrupt handler.
std::string_view HelpText() {
    // A raw literal: line breaks, quotes and backslashes reach the user as typed, so the
    // backslashes in the long examples are shell line continuations, not escapes. The text begins
    // right after the opening parenthesis to avoid a blank first line, and it ends with a line
    // end. A closing parenthesis directly followed by a double quote would end the literal early,
    // so new text must not contain that pair. Columns are aligned with spaces by visible
    // characters; Cyrillic letters take two bytes each in UTF-8, so aligning by byte count would
    // shift them. The examples should agree with the option descriptions: 0x3FF0:4:1 means address
    // 0x3FF0, four bytes, first number 1.
    return R"(strizh-cli — программатор СТРИЖ из командной строки

Использование:
  strizh-cli --chip МИКРОСХЕМА [параметры] ДЕЙСТВИЕ...

Действия выполняются в том порядке, в каком заданы. Первое неудачное действие
останавливает остальные (если не задан --keep-going).

Микросхема и адаптер:
  -c, --chip ИМЯ          микросхема по списку, регистр не важен:
                          ЛМ101, Atmega16, Atmega8535, Atmega128, ЛМ102, ЛМ201, ЛМ202
                          (ЛМ можно писать латиницей: LM101)     --chip atmega16
      --isp ЧАСТОТА       частота ISP: 2МГц 1МГц 500кГц 250кГц 125кГц 62,5кГц 5кГц
                          или значение                           --isp 250k
      --clk ЧАСТОТА       частота CLK: 4МГц 2МГц 1МГц 500кГц 250кГц 32кГц
                          или значение                           --clk 1M
                          (по умолчанию, как при выборе микросхемы в окне: 125кГц и 1МГц;
                          у ЛМ201 и ЛМ202 частоты постоянные: 62,5кГц и 4МГц)
      --simulate[=ИМЯ]    имитатор адаптера вместо USB, с микросхемой ИМЯ в панельке
                          (по умолчанию той, что в --chip)       --simulate=ЛМ201
      --simulate-adapters N
                          с --simulate: N имитированных адаптеров на шине
                                                                 --simulate-adapters 4

Несколько адаптеров:
      --list-adapters     перечислить адаптеры: номер и идентификатор — серийный номер
                          адаптера или ШИНА:УСТРОЙСТВО (действует до переподключения);
                          с --chip — отвечает ли микросхема в панельке
                                                                 --list-adapters -c atmega16
      --adapter N|ИД      работать с адаптером по номеру в списке или идентификатору
                          (без параметра — первый в списке)      --adapter 2
      --adapter A,B,...   те же действия на нескольких адаптерах сразу, у каждого свой
                          поток, своя очередь смены микросхем и строки с его
                          идентификатором; общие журнал и серийные номера
                                                                 --adapter 1,3
      --gang              то же на всех адаптерах                 --gang

Действия:
      --erase                    стереть микросхему              --erase
      --write-flash ФАЙЛ         записать Flash из файла         --write-flash fw.hex
      --verify-flash [ФАЙЛ]      сравнить Flash с файлом или, без файла, с образом
                                 последней записи                --verify-flash
      --read-flash ФАЙЛ          прочитать Flash в файл; .bin — двоичный, иначе Intel HEX
                                                                 --read-flash dump.bin
      --write-eeprom ФАЙЛ        записать EEPROM                 --write-eeprom data.eep
      --verify-eeprom [ФАЙЛ]     сравнить EEPROM                 --verify-eeprom data.eep
      --read-eeprom ФАЙЛ         прочитать EEPROM                --read-eeprom data.hex
      --write-userpage ФАЙЛ      записать массив пользователя (ЛМ201, ЛМ202)
                                                                 --write-userpage page.bin
      --verify-userpage [ФАЙЛ]   сравнить массив пользователя    --verify-userpage
      --read-userpage ФАЙЛ       прочитать массив пользователя   --read-userpage page.hex
      --read-config              прочитать конфигурационные байты (на stdout)
      --write-config ЗНАЧЕНИЯ    записать конфигурационные байты
                                 AVR:  --write-config low=0xE1,high=0x99
                                 с расширенным байтом (Atmega128, ЛМ102):
                                       --write-config low=0xE1,high=0x99,ext=0xFD
                                 8051: --write-config 0x1E
      --verify-config [ЗНАЧЕНИЯ] сравнить (без значений — с последней записью)
                                                                 --verify-config low=0xE1,high=0x99
      --read-lock                прочитать байт блокировки (на stdout)
      --write-lock БАЙТ          записать байт блокировки        --write-lock 0xFC
                                 (8051: значение защиты 0x7, 0x6, 0x4 или 0x0)
      --verify-lock [БАЙТ]       сравнить байт блокировки        --verify-lock 0xFC
      --signature                показать сигнатуру (на stdout)  --signature
      --reset                    сбросить целевую микросхему     --reset
      --program ФАЙЛ.elf         вся микросхема из ELF-файла avr-gcc: стирание, Flash,
                                 EEPROM (.eeprom), конфигурационные байты (.fuse) и
                                 блокировка (.lock, последней), каждое с проверкой
                                                                 --program fw.elf
      --expect-signature БАЙТЫ   сначала прочитать сигнатуру; если она другая, ничего
                                 не записывать (у --program берётся из .signature)
                                                                 --expect-signature 1E9403
      --force                    продолжать, даже если сигнатура другая или не прочитана

Файлы: чтение — Intel HEX (.hex, .HEX; для EEPROM и .eep), двоичные (.bin, .BIN),
ELF (.elf или по содержимому; для EEPROM — раздел .eeprom) и S-записи Motorola
(.srec, .s19, .s28, .s37, .mot); запись — Intel HEX, S-записи (по расширению) или
двоичный (.bin).

Вывод:
  -q, --quiet             только ошибки
      --json              события на stdout, по объекту JSON в строке:
                          {"event":"start"|"progress"|"result",...}
                          строки журнала операций остаются на stderr
Строки журнала операций выводятся на stderr так же, как в окне программы. Прогресс:
на терминале — строка на операцию с процентами и временем; иначе — строка на каждые 10%.

Серийное производство:
      --repeat            после микросхемы ждать следующую (опрос каждые полсекунды)
                          и повторять действия, пока не прервут (Ctrl+C: закончить
                          текущую микросхему и выйти)
      --count N           остановиться после N микросхем (на всех адаптерах вместе)
                                                                 --count 100
  -k, --keep-going        выполнять действия и после ошибки
      --journal ФАЙЛ      журнал CSV: строка на микросхему (время, микросхема,
                          сигнатура, действия и их итог, CRC-32 записанного образа
                          Flash, серийный номер, адаптер); в журнал с другим
                          заголовком не дописывает               --journal line.csv
      --serial АДРЕС:ДЛИНА:НАЧАЛО[:ШАГ]
                          записывать в образ каждой микросхемы номер, младший байт
                          первым; номера хранятся в файле ЖУРНАЛ.serial: номер
                          неудачной микросхемы получает следующая, а номер микросхемы,
                          чья судьба неизвестна (программа прервалась), сжигается
                                                                 --serial 0x3FF0:4:1
      --serial-in flash|eeprom|userpage
                          в какую память пишется номер (по умолчанию flash)

Прочее:
  -h, --help              эта справка
      --version           версия

Коды выхода:
  0  все действия выполнены (на всех адаптерах)
  1  действие не выполнено (нет разрешения программирования, расхождение при сравнении,
     ошибки обмена) или адаптер выбыл
  2  неверные параметры или файл, который нельзя прочитать
  3  ни один выбранный адаптер не найден или не открывается

Примеры:
  strizh-cli -c Atmega16 --erase --write-flash fw.hex --verify-flash
  strizh-cli -c Atmega128 --read-flash dump.bin --read-config
  strizh-cli -c Atmega16 --program firmware.elf
  strizh-cli -c ЛМ201 --write-userpage page.bin --verify-userpage --write-config 0x1E
  strizh-cli -c Atmega16 --simulate --repeat --count 3 --journal line.csv \
      --serial 0x3FF0:4:1 --erase --write-flash fw.hex --verify-flash
  strizh-cli -c Atmega16 --gang --repeat --journal line.csv --serial 0x3FF0:4:1 \
      --erase --write-flash fw.hex --verify-flash
)";
}

} // namespace strizh::cli
