#include "console/write.h"

#include "console/uart.h"

void console_write(const char* buffer, int32_t length) {
  if (length == 1 && buffer[0] == '\0') {
    return;
  }
  for (; length > 0; --length, ++buffer) {
    uart_put_byte(static_cast<uint8_t>(*buffer));
    if (*buffer == '\n') {
      uart_put_byte('\r');
    }
  }
}
