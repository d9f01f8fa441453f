#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The loadable file for a raw image: a little-endian MIPS ELF32 executable whose one segment puts
// the image at `load_address`, and whose entry point is the image's first byte.
std::string wrap_in_elf(std::string_view image, uint32_t load_address);
