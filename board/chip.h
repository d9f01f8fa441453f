// The little that the emulated board knows of the MT7621. The loader has its own idea of the serial
// port, on purpose: a wrong address there must not be wrong here too.
#pragma once

#include <stdint.h>

namespace board {

// Two windows on physical memory, through the caches and past them.
constexpr uint32_t kseg0 = 0x80000000;
constexpr uint32_t kseg1 = 0xA0000000;

constexpr uint32_t physical(uint32_t address) {
  return address & (kseg1 - kseg0 - 1);
}

constexpr uint32_t memory_size = 128 << 20;  // from physical 0

constexpr uint32_t cache_line_size = 32;

// The one page of devices, and the offsets in it.
constexpr uint32_t device_page = 0x1E000000;
constexpr uint32_t device_page_size = 0x1000;
constexpr uint32_t chip_name[] = {0x3637544D, 0x20203132};  // "MT7621  ", at offset 0
constexpr uint32_t serial_transmit = 0xC00;
constexpr uint32_t serial_status = 0xC14;

// In the serial port's status.
constexpr uint32_t holding_register_empty = 0x20;
constexpr uint32_t transmitter_empty = 0x40;
constexpr uint32_t receiver_news = 0x9F;  // a byte has come in, and all that can be wrong with one

}  // namespace board
