/*
 * Runs the decoder on static arrays that take the place of the board's memory. unpack() fills the
 * output area, has parse_header_of() read the header from the short linked payload, then points
 * the cursor at a heap copy of the whole stream and decodes that. Around each step, guard objects
 * close what the step may not touch; they must be gone before the area is copied into the result.
 */
#include "tests/support/host_memory.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <span>
#include <stdexcept>
#include <vector>

#include "lzma/decoder.h"
#include "tests/support/streams.h"

// Each block is followed by its end's symbol, which C++ has no way to say.
extern "C" {
// AddressSanitizer keeps its records for units of 8 bytes, so each block starts on such a unit.
alignas(8) uint8_t host_payload[linked_payload_size];
alignas(8) uint8_t host_area[0x400000];
// Room for the largest lc + lp, which is 8 + 4 = 12.
alignas(8) uint32_t probability_workspace[1846 + (768 << 12)];
}
// The assembly below repeats both sizes as plain numbers, so they must change together.
static_assert(sizeof host_payload == 16 && sizeof host_area == 0x400000);
asm(R"(
        .globl  payload_start, payload_end, kernel_area_end
        .set    payload_start, host_payload
        .set    payload_end, host_payload + 16
        .set    kernel_area_end, host_area + 0x400000
)");

namespace {

// Leaves only `open` accessible in the block that holds it, for as long as it lives.
class guard {
 public:
  template <typename T, size_t size>
  guard(T (&block)[size], std::span<T> open) : block_(block), bytes_(sizeof block) {
    // Close everything first, then open the part: the other order would close it again.
    __asan_poison_memory_region(block_, bytes_);
    __asan_unpoison_memory_region(open.data(), open.size_bytes());
  }
  ~guard() {
    __asan_unpoison_memory_region(block_, bytes_);
  }

 private:
  void* block_;
  size_t bytes_;
};

}  // namespace

lzma_status parse_header_of(const std::string& stream) {
  if (stream.size() < header_size) {
    throw std::invalid_argument("the build lets no stream without a header into an image");
  }
  std::copy_n(stream.begin(), header_size, host_payload);
  const guard header(host_payload, std::span<uint8_t>(host_payload, header_size));
  return lzma_parse_header();
}

unpack_result unpack(const std::string& stream, size_t room) {
  // The area lies at the block's end, so that it stops exactly at kernel_area_end.
  const std::span<uint8_t> area = std::span(host_area).last(room);
  std::ranges::fill(area, unwritten);

  lzma_status status = parse_header_of(stream);
  if (status == lzma_ok) {
    // The whole stream, on the heap, where its end is guarded.
    const std::vector<uint8_t> input(stream.begin(), stream.end());
    payload_cursor = input.data() + header_size;
    payload_remaining = static_cast<uint32_t>(input.size() - header_size);

    // A size in the header below `room` closes the rest of the area. An unknown size reads as
    // 0xFFFFFFFF and leaves all of `room` open.
    const guard output(host_area, area.first(std::min<size_t>(room, unpacked_size)));
    // With lc = 1 and lp = 2, this opens 1846 + 768 * 8 = 7990 words.
    const guard workspace(
        probability_workspace,
        std::span(probability_workspace).first(1846 + (768U << (lzma_lc + lzma_lp))));
    status = lzma_decode_image(area.data());
  }
  return {status, std::string(area.begin(), area.end())};
}
