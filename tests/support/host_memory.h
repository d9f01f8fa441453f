// Stands in for the link script: gives lzma/ its addresses on the host, and has AddressSanitizer
// guard every byte that a stream does not entitle the decoder to.
#pragma once

#include <string>

#include "lzma/status.h"

// The link fixes the payload's length, so it holds just a stream's first bytes.
constexpr size_t linked_payload_size = 16;
lzma_status parse_header_of(const std::string& stream);

constexpr char unwritten = '\xEE';

struct unpack_result {
  lzma_status status;
  std::string area;  // all of it, written or not
};

// Parses and decodes a stream of any length into an area of `room` bytes. The guard before the area
// is exact only if `room` is a multiple of 8.
unpack_result unpack(const std::string& stream, size_t room);
