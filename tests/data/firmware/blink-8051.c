/* A small but real 8051 program: a lookup table in code memory, a timer interrupt and a main
   loop that drives port 1. */
#include <8051.h>
#include <stdint.h>

static const __code uint8_t table[256] = {
#define R(i) (uint8_t)((i) * 13 + 5)
#define R8(i) R(i), R(i + 1), R(i + 2), R(i + 3), R(i + 4), R(i + 5), R(i + 6), R(i + 7)
#define R64(i) R8(i), R8(i + 8), R8(i + 16), R8(i + 24), R8(i + 32), R8(i + 40), R8(i + 48), R8(i + 56)
    R64(0), R64(64), R64(128), R64(192)};

static const __code char banner[] = "STRIZH 8051 test firmware 1.0";

/* An identification block in the last bytes of the chip's program memory. */
static const __code __at(TOP_ADDRESS) uint8_t ident[16] = {'S', 'T', 'R', 'I', 'Z', 'H', '-', '5', '1', 0x01, 0x00,
                                                            0xFF, 0x55, 0xAA, 0x0F, 0xF0};

static volatile uint8_t ticks;

void timer0_isr(void) __interrupt(1) { ++ticks; }

void main(void) {
    uint8_t i = 0;
    TMOD = 0x01;
    ET0 = 1;
    EA = 1;
    TR0 = 1;
    for (;;) {
        P1 = table[(uint8_t)(ticks + banner[i & 0x1F] + ident[i & 0x0F])];
        ++i;
    }
}
