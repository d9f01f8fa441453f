#pragma once

#include <stdint.h>

// Sends one byte on the serial port, and returns when it has left the port. There is no time-out.
void uart_put_byte(uint8_t byte);
