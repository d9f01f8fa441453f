#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace board {

// The transmitter of a 16550. Time passes for it only when its status is read, and it is busy at
// power-up and after each byte, so that software which skips a wait is caught every time.
class serial_port {
 public:
  // Bytes also go to `terminal` as they come, if there is one.
  explicit serial_port(std::ostream* terminal = nullptr) : terminal_(terminal) {}

  uint32_t read_status();
  void transmit(uint8_t byte);

  bool empty() const {
    return busy_reads_ == 0;
  }

  std::string sent;
  unsigned sent_while_busy = 0;

 private:
  static constexpr unsigned reads_per_byte = 4;

  std::ostream* terminal_;
  unsigned busy_reads_ = reads_per_byte;
};

}  // namespace board
