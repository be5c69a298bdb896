/* A small but real AVR program: a CRC-8 table in program memory, a boot-area routine,
   calibration data in EEPROM and a main loop that drives port B. */
#include <avr/eeprom.h>
#include <avr/io.h>
#include <avr/pgmspace.h>
#include <stdint.h>

/* Loops for ever, XORing the first 16 banner bytes from Flash with the first 16 calibration bytes
   from EEPROM, folding the result through this table into one byte and putting it on port B.
   Nothing here changes either input. */
static const uint8_t crc8_table[256] PROGMEM = {
#define R(i) (uint8_t)((i) * 7 + 3)
#define R8(i) R(i), R(i + 1), R(i + 2), R(i + 3), R(i + 4), R(i + 5), R(i + 6), R(i + 7)
#define R64(i) R8(i), R8(i + 8), R8(i + 16), R8(i + 24), R8(i + 32), R8(i + 40), R8(i + 48), R8(i + 56)
    R64(0), R64(64), R64(128), R64(192)};

static const char banner[] PROGMEM = "STRIZH test firmware 1.0";

uint8_t calibration[80] EEMEM = {
    0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x00, 0xFF, 0x0F, 0xF0, 'S', 'T', 'R', 'I', 'Z', 'H',
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
    0xA5, 0x5A, 0xA5, 0x5A, 0xA5, 0x5A, 0xA5, 0x5A, 0xC3, 0x3C, 0xC3, 0x3C, 0xC3, 0x3C, 0xC3, 0x3C,
    0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

#ifdef WITH_BOOT
/* Nothing in the program calls this, so `used` keeps the compiler from dropping it. */
__attribute__((section(".bootloader"), used, noinline)) uint8_t boot_checksum(void) {
    uint8_t sum = 0;
    for (uint16_t i = 0; i < sizeof banner; ++i)
        sum += pgm_read_byte(&banner[i]);
    return sum;
}
#endif

/* The running value XORed with each data byte picks the next table entry; both are 8 bits wide, so
   the index stays within 0..255. A single 0x01 gives 1 * 7 + 3 = 10. */
static uint8_t crc8(const uint8_t* data, uint8_t len) {
    uint8_t crc = 0;
    while (len--)
        crc = pgm_read_byte(&crc8_table[crc ^ *data++]);
    return crc;
}

int main(void) {
    uint8_t buffer[16];
    DDRB = 0xFF;
    for (;;) {
        for (uint8_t i = 0; i < sizeof buffer; ++i)
            buffer[i] = pgm_read_byte(&banner[i]) ^ eeprom_read_byte(&calibration[i]);
        PORTB = crc8(buffer, sizeof buffer);
        /* volatile keeps the compiler from removing this empty delay loop. */
        for (volatile uint16_t d = 0; d < 50000; ++d) {
        }
    }
}
