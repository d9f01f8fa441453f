/*
 * Builds images through make and works out what they should look like in memory. All builds share
 * one folder, so address_of() sees the symbols of the latest.
 */
#include "tests/support/images.h"

#include <stdexcept>

#include "tests/support/shell.h"

board::loadable_image build_image(const std::string& stream) {
  output_of(make({"image", "O=" + scratch("images"),
                  "PAYLOAD=" + write_file(scratch("stream.lzma"), stream)}));
  return board::read_loadable_file(scratch("images/loader.elf"));
}

uint32_t address_of(const std::string& symbol) {
  const std::string table = output_of({"readelf", "-sW", scratch("images/link/linked.elf")});
  // The space and the newline around the name keep a longer symbol that contains it from matching.
  const size_t name = table.find(" " + symbol + "\n");
  if (name == std::string::npos) {
    throw std::runtime_error("no symbol " + symbol);
  }
  // The line begins "number: value".
  return static_cast<uint32_t>(std::stoul(table.substr(table.rfind(':', name) + 1), nullptr, 16));
}

// An image of 0x1001 bytes ends at 0x82001001; adding the reserve and rounding up to a line puts
// the variables at 0x82081020 and the stack's top at 0x82083040.
layout::layout(const board::loadable_image& image)
    : image_end(link_address + static_cast<uint32_t>(image.bytes.size())),
      variables((image_end + 0x80000 + 31) / 32 * 32),
      stack_top(variables + 32 + 0x2000) {}

std::vector<board::operation> line_operations(uint32_t first, uint32_t lines) {
  std::vector<board::operation> operations;
  for (uint32_t line = 0; line < lines; ++line) {
    // 0x15 writes a data cache line back and invalidates it, and 0x10 invalidates the instruction
    // cache line. In this order a refetch finds the new bytes.
    operations.push_back({board::operation::cache, 0x15, first + 32 * line});
    operations.push_back({board::operation::cache, 0x10, first + 32 * line});
  }
  return operations;
}
