// Real images, from the real build, and what the layout rule says of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"

constexpr uint32_t load_address = 0x80001000;
constexpr uint32_t link_address = 0x82000000;
constexpr uint32_t kernel_area_size = 0x01FFF000;

// What `make image` makes of the stream.
board::loadable_image build_image(const std::string& stream);

// A symbol's run address in the image that was built last.
uint32_t address_of(const std::string& symbol);

struct layout {
  explicit layout(const board::loadable_image& image);

  uint32_t image_end, variables, stack_top;
};

// The cache operations for `lines` lines from `first` on.
std::vector<board::operation> line_operations(uint32_t first, uint32_t lines);
