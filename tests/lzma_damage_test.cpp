// No stream may lead the decoder out of its memory. AddressSanitizer is the judge: unpack() leaves
// it the stream, the output and the workspace to the byte, and one step outside ends the run.

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "tests/support/host_memory.h"
#include "tests/support/streams.h"

namespace {

class Damage : public testing::Test {
 protected:
  // Properties 0x6D, which one flipped bit makes invalid.
  const stream_writer writer = every_kind_of_item({.lc = 1, .lp = 2, .pb = 2});
  const std::string& original = writer.unpacked;
  const size_t room = (original.size() + 7) / 8 * 8;
};

TEST_F(Damage, AStreamCutAnywhereFailsAndHasWrittenOnlyRightBytes) {
  // With its size given, a stream needs no end marker; so here neither has a byte to spare.
  const stream_writer unmarked = stream_writer().literals(original);
  for (const std::string& stream : {writer.stream(), unmarked.stream(original.size())}) {
    ASSERT_EQ(unpack(stream, room).status, lzma_ok);
    for (size_t length = header_size; length < stream.size(); ++length) {
      const auto [status, area] = unpack(stream.substr(0, length), room);
      const size_t written = area.find_last_not_of(unwritten) + 1;
      EXPECT_EQ(status, lzma_data_error) << length;
      EXPECT_EQ(area.substr(0, written), original.substr(0, written)) << length;
    }
  }
}

TEST_F(Damage, FlippedBitsNeverLeadOutOfBounds) {
  std::mt19937 random(7621);
  std::map<lzma_status, int> outcomes;
  for (const uint64_t size : {unknown_size, uint64_t{original.size()}}) {
    const std::string stream = writer.stream(size);
    const size_t bits = 8 * stream.size();
    for (size_t first = 0; first < bits; ++first) {
      // Each bit alone, then together with more and more others, and lastly cut as well.
      std::string damaged = stream;
      for (const size_t bit : {first, random() % bits, random() % bits, random() % bits}) {
        damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ 1 << bit % 8);
        ++outcomes[unpack(damaged, room).status];
      }
      damaged.resize(header_size + random() % (stream.size() - header_size));
      ++outcomes[unpack(damaged, room).status];
    }
  }
  // The sweep is worth something only if it reaches all three endings.
  EXPECT_GT(outcomes[lzma_ok], 0);
  EXPECT_GT(outcomes[lzma_data_error], 0);
  EXPECT_GT(outcomes[lzma_bad_properties], 0);
}

}  // namespace
