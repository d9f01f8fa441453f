// The header of an LZMA-alone stream. It has no magic number and no checksum.
//
//   offset  0   properties byte: (pb * 5 + lp) * 9 + lc
//           1   dictionary size, 32 bits: unused, as the whole output is our dictionary
//           5   unpacked size, 64 bits, little-endian: all ones if an end marker ends the stream
//          13   range-coded data
#pragma once

#include <stdint.h>

#include "lzma/status.h"

// The part of the stream that has not been read; after the header, the range-coded data.
extern uint32_t payload_remaining;
extern const uint8_t* payload_cursor;

// What the encoder chose to predict from.
extern uint32_t lzma_lc;  // 0 to 8 high bits of the previous byte, for a literal
extern uint32_t lzma_lp;  // 0 to 4 low bits of the position, for a literal
extern uint32_t lzma_pb;  // 0 to 4 low bits of the position, for an item's kind and length

// The low 32 bits of the header's size: decoding stops after this many bytes at the latest.
extern uint32_t unpacked_size;

// Takes the stream's next byte. It makes no end test: the build refuses a stream without a header.
uint32_t payload_read_byte();

// Reads the payload's 13-byte header into the variables above. On lzma_bad_properties it leaves
// lzma_lc, lzma_lp and lzma_pb as they were.
[[nodiscard]] lzma_status lzma_parse_header();
