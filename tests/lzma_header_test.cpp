/*
 * Runs lzma_parse_header() on headers made by header() and checks the variables that it sets: the
 * three properties, the unpacked size and the position in the payload.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "lzma/addresses.h"
#include "lzma/header.h"
#include "tests/support/host_memory.h"
#include "tests/support/streams.h"

namespace {

std::string header(uint32_t properties_byte, uint64_t size) {
  // The dictionary size, bytes 1 to 4, keeps this filler.
  std::string bytes(header_size, '\xD1');
  bytes[0] = static_cast<char>(properties_byte);
  return with_size(bytes, size);
}

TEST(Header, SplitsOrRefusesEveryPropertiesByteAfterReadingThirteenBytes) {
  for (uint32_t byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    // No valid byte yields 99, so the value shows that a refused byte leaves the three properties
    // alone. The size and the cursor must move on even then.
    lzma_lc = lzma_lp = lzma_pb = unpacked_size = 99;
    const bool valid = byte < 225;

    EXPECT_EQ(parse_header_of(header(byte, 7)), valid ? lzma_ok : lzma_bad_properties);
    EXPECT_EQ(std::tuple(lzma_lc, lzma_lp, lzma_pb),
              valid ? std::tuple(byte % 9, byte % 45 / 9, byte / 45) : std::tuple(99U, 99U, 99U));
    EXPECT_EQ(unpacked_size, 7U);
    EXPECT_EQ(bytes_between(payload_start, payload_cursor), 13U);
    EXPECT_EQ(payload_remaining, linked_payload_size - 13);
  }
}

TEST(Header, TakesTheLowWordOfTheSize) {
  // The upper word is dropped without an error: 0x1'0000'0005 becomes 5.
  const std::pair<uint64_t, uint32_t> cases[] = {
      {0, 0}, {0x698D93, 6'917'523}, {0x1'0000'0005, 5}, {unknown_size, 0xFFFFFFFF}};
  for (const auto& [field, size] : cases) {
    EXPECT_EQ(parse_header_of(header(0x6D, field)), lzma_ok);
    EXPECT_EQ(unpacked_size, size);
  }
}

}  // namespace
