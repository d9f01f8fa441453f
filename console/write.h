#pragma once

#include <stdint.h>

// Sends a piece of `length` bytes, each line feed followed by a carriage return. A piece that is a
// single NUL is the formatter's end mark and is dropped.
void console_write(const char* buffer, int32_t length);
