/* A whole chip in one ELF file: the program with initialised data (copied from Flash at start),
   EEPROM contents, the fuse bytes and the lock byte, as avr-gcc and avr-libc place them. */
#include <avr/eeprom.h>
#include <avr/io.h>
#include <avr/signature.h>
#include <stdint.h>

#include <avr/fuse.h>
#include <avr/lock.h>

uint8_t eeprom_settings[24] EEMEM = {0xC0, 0xFF, 0xEE, 0x01, 0x02, 0x03, 'W', 'H', 'O', 'L', 'E', 0x00,
                                     0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0};

volatile uint8_t pattern[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};

#if defined(__AVR_ATmega128__)
/* Crystal 3-8 MHz with the longest start-up, CKOPT programmed, M103 compatibility off. */
FUSES = {.low = 0xFF, .high = 0xC9, .extended = 0xFF};
#else
/* Crystal 3-8 MHz with the longest start-up, JTAG off, 1024-word boot area. */
FUSES = {.low = 0xFF, .high = 0xD9};
#endif

/* No further programming or verification of Flash and EEPROM. */
LOCKBITS = LB_MODE_3;

int main(void) {
    DDRB = 0xFF;
    for (;;) {
        for (uint8_t i = 0; i < sizeof pattern; ++i) {
            PORTB = pattern[i] ^ eeprom_read_byte(&eeprom_settings[i]);
            for (volatile uint16_t d = 0; d < 20000; ++d) {
            }
        }
    }
}
