#include "board/serial_port.h"

#include "board/chip.h"

namespace board {

// The holding register empties first, while the byte is still being shifted out.
uint32_t serial_port::read_status() {
  const uint32_t status =
      receiver_news | (reads_ > 0 ? holding_register_empty : 0) | (empty() ? transmitter_empty : 0);
  ++reads_;
  return status;
}

void serial_port::transmit(uint8_t byte) {
  if (!empty()) {
    ++sent_while_busy;
  }
  reads_ = 0;
  sent += static_cast<char>(byte);
  if (terminal_ != nullptr) {
    *terminal_ << sent.back() << std::flush;
  }
}

}  // namespace board
