// The smallest thing worth booting: it prints the four words that it was handed, and stops.

#include <stdint.h>

#include "board/chip.h"

// A kernel is promised no stack. Ours is the free page below its own first byte.
asm(R"(
        .pushsection .entry, "ax"
        .globl  demo_entry
demo_entry:
        la      $sp, demo_entry - 16
        j       demo_main
        .popsection
)");

namespace {

volatile uint32_t& device(uint32_t offset) {
  return *reinterpret_cast<volatile uint32_t*>(board::kseg1 + board::device_page + offset);
}

void put(char byte) {
  while ((device(board::serial_status) & board::transmitter_empty) == 0) {
  }
  device(board::serial_transmit) = static_cast<uint8_t>(byte);
}

void put(const char* text) {
  while (*text != '\0') {
    put(*text++);
  }
}

void put(const char* label, uint32_t word) {
  put(label);
  for (int shift = 28; shift >= 0; shift -= 4) {
    put("0123456789abcdef"[word >> shift & 0xF]);
  }
}

}  // namespace

extern "C" [[noreturn]] void demo_main(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
  put("Demo kernel: a0=", a0);
  put(" a1=", a1);
  put(" a2=", a2);
  put(" a3=", a3);
  put("\r\n");
  for (;;) {
    asm volatile("");
  }
}
