#include "board/serial_port.h"

#include "board/chip.h"

namespace board {

// The holding register empties first, while the byte is still being shifted out.
uint32_t serial_port::read_status() {
  if (empty()) {
    return holding_register_empty | transmitter_empty;
  }
  return busy_reads_-- == reads_per_byte ? 0 : holding_register_empty;
}

void serial_port::transmit(uint8_t byte) {
  if (!empty()) {
    ++sent_while_busy;
  }
  busy_reads_ = reads_per_byte;
  sent += static_cast<char>(byte);
  if (terminal_ != nullptr) {
    *terminal_ << sent.back() << std::flush;
  }
}

}  // namespace board
