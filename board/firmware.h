// What a board's firmware does before it jumps: it finds the image in a loadable file, and lays
// out memory with the image and a command line in it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "board/chip.h"

namespace board {

struct loadable_image {
  uint32_t address = 0;
  uint32_t entry = 0;
  std::string bytes;
};

// Reads a loadable file by its program header. Throws std::runtime_error, with the file's name and
// the reason, if it is not one that this board can load.
loadable_image read_loadable_file(const std::string& path);

// Linux takes a count in a0 and that many string addresses at a1. They lie in memory's last page,
// clear of anything that a loader touches.
using argument_words = std::array<uint32_t, 4>;
constexpr std::array<std::string_view, 2> command_line = {"console=ttyS0,57600",
                                                          "root=/dev/mtdblock5"};
constexpr uint32_t command_line_address = kseg0 + memory_size - 0x1000;
constexpr argument_words linux_arguments = {command_line.size(), command_line_address, 0, 0};

// What every byte of memory holds until it is written. As code it is a reserved instruction, so a
// jump astray ends at once.
constexpr char stale_byte = '\xFD';

// Physical memory as the firmware leaves it.
std::string prepare_memory(const loadable_image& image);

}  // namespace board
