#pragma once

#include <stdint.h>

#include "lzma/addresses.h"
#include "lzma/header.h"
#include "lzma/status.h"

// Unpacks the range-coded data to `output`, once lzma_parse_header has accepted the header.
//
// It ends with lzma_ok after `unpacked_size` bytes or at an end marker, whichever comes first. It
// ends with lzma_data_error if the input runs out, if a match reaches back before `output`, or if
// the output would pass `kernel_area_end`; what has been written by then stays.
[[nodiscard]] lzma_status lzma_decode_image(uint8_t* output);

// The most bytes that lzma_decode_image writes at `output`, whatever the stream holds.
inline uint32_t lzma_output_limit(const uint8_t* output) {
  const uint32_t room = bytes_between(output, kernel_area_end);
  return unpacked_size < room ? unpacked_size : room;
}
