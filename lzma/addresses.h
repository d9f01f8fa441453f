// The addresses that the decoder needs from whoever links it: the link script on the board, the
// tests on a workstation.
#pragma once

#include <stdint.h>

extern "C" {
extern const uint8_t payload_start[];     // the stream's first byte
extern const uint8_t payload_end[];       // behind its last byte
extern uint32_t probability_workspace[];  // room for the probabilities that the header calls for
extern uint8_t kernel_area_end[];         // no output is written here or above
}

// To C++ two such addresses are unrelated objects, which it may not subtract; numbers it may.
inline uint32_t bytes_between(const void* start, const void* end) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(end) -
                               reinterpret_cast<uintptr_t>(start));
}
