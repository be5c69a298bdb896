/* A small program without <avr/signature.h>: its ELF file names its chip only by avr-gcc's device
   note and by its architecture. Port B lies at the same data addresses on every chip it is built for. */
#define DDRB_ADDRESS 0x37
#define PORTB_ADDRESS 0x38

int main(void) {
    *(volatile unsigned char*)DDRB_ADDRESS = 0xFF;
    for (;;) {
        *(volatile unsigned char*)PORTB_ADDRESS ^= 0xFF;
    }
}
