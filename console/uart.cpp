// The SoC's first UART, a 16550 with its registers one word apart. The firmware has set it up.

#include "console/uart.h"

namespace {

constexpr uintptr_t uart_base = 0xBE000C00;  // in kseg1, so uncached
constexpr uintptr_t THR = 0x00;              // transmit holding register
constexpr uintptr_t LSR = 0x14;              // line status register
constexpr uint32_t TEMT = 0x40;              // in LSR: holding and shift register both empty

volatile uint32_t& uart_register(uintptr_t offset) {
  return *reinterpret_cast<volatile uint32_t*>(uart_base + offset);
}

[[gnu::always_inline]] inline void wait_until_empty() {
  while ((uart_register(LSR) & TEMT) == 0) {
  }
}

}  // namespace

void uart_put_byte(uint8_t byte) {
  wait_until_empty();  // the firmware's last words may still be on their way
  uart_register(THR) = byte;
  wait_until_empty();  // the kernel may reset the port as soon as we return
}
