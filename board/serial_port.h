#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace board {

// The transmitter of a 16550. Time passes for it only when its status is read, and it is busy at
// power-up and after each byte, so that software which skips a wait is caught every time.
// Somebody is always pressing a key, so that software which heeds the wrong bits is caught too.
class serial_port {
 public:
  // Bytes also go to `terminal` as they come, if there is one.
  explicit serial_port(std::ostream* terminal = nullptr) : terminal_(terminal) {}

  uint32_t read_status();
  void transmit(uint8_t byte);

  bool empty() const {
    return reads_ >= reads_per_byte;
  }

  // The status has long stopped changing, so whoever still asks will wait for ever.
  bool polled_in_vain() const {
    return reads_ > 1000 * reads_per_byte;
  }

  std::string sent;
  unsigned sent_while_busy = 0;

 private:
  static constexpr unsigned reads_per_byte = 4;

  std::ostream* terminal_;
  unsigned reads_ = 0;  // of the status, since the last byte
};

}  // namespace board
