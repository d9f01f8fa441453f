/*
 * Decodes whole streams and compares both the status and the complete output area with what is
 * expected. Streams from xz show agreement with a real encoder, while stream_writer builds those
 * that need a chosen sequence of items, size field or end marker. unpacks() is the usual way in:
 * it pads the expected bytes to the size of the area and hands the stream to unpack().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "lzma/addresses.h"
#include "lzma/model.h"
#include "tests/support/host_memory.h"
#include "tests/support/streams.h"

namespace {

// The stream ends with `status` having written `bytes` and nothing more. Unless `room` says
// otherwise, the area has some to spare.
testing::AssertionResult unpacks(const std::string& stream, lzma_status status, std::string bytes,
                                 size_t room = 0) {
  // Padding with `unwritten` makes the comparison catch stray writes behind the output as well.
  // The default area is a multiple of 8, as unpack() wants for an exact guard: 13 bytes get 8 +
  // 512 = 520. A `room` below the number of bytes cuts the expectation to what fits.
  bytes.resize(room != 0 ? room : bytes.size() / 8 * 8 + 512, unwritten);
  const unpack_result result = unpack(stream, bytes.size());
  if (result.status != status) {
    return testing::AssertionFailure() << "the status is " << result.status;
  }
  if (result.area != bytes) {
    return testing::AssertionFailure()
           << "byte " << std::ranges::mismatch(bytes, result.area).in1 - bytes.begin()
           << " is wrong";
  }
  return testing::AssertionSuccess();
}

void for_all_properties(const std::function<void(properties)>& test) {
  // 225 = 9 * 5 * 5 combinations. Byte 109, for example, gives lc = 109 % 9 = 1, lp = 12 % 5 = 2
  // and pb = 109 / 45 = 2.
  for (uint32_t byte = 0; byte < 225; ++byte) {
    SCOPED_TRACE("properties byte " + std::to_string(byte));
    test({.lc = byte % 9, .lp = byte / 9 % 5, .pb = byte / 45});
  }
}

TEST(Decoder, UnpacksWhatXzPacksWithAllPropertiesThatItKnows) {
  const std::string bytes = sample_bytes(30'000);
  for_all_properties([&](properties chosen) {
    // xz accepts no lc + lp above 4; the streams of stream_writer cover the other combinations
    // further down.
    if (chosen.lc + chosen.lp <= 4) {
      EXPECT_TRUE(unpacks(xz(bytes, chosen), lzma_ok, bytes));
    }
  });
}

TEST(Decoder, UnpacksWhatXzPacksFromNothingToMegabytes) {
  for (const std::string& bytes : {std::string(), std::string("x"), std::string(100'000, '\0'),
                                   xz(sample_bytes(200'000)), sample_bytes(3'000'000)}) {
    SCOPED_TRACE(bytes.size());
    const std::string stream = xz(bytes);
    EXPECT_TRUE(unpacks(stream, lzma_ok, bytes));
    EXPECT_TRUE(unpacks(with_size(stream, bytes.size()), lzma_ok, bytes));
  }
}

TEST(Decoder, UsesTheRightProbabilitiesForEveryKindOfItemWithAllProperties) {
  for_all_properties([](properties chosen) {
    const stream_writer writer = every_kind_of_item(chosen);
    EXPECT_TRUE(unpacks(writer.stream(), lzma_ok, writer.unpacked));
    ASSERT_EQ(lzma_probs, &probability_workspace[0]);
    // Right output alone could hide a mixed-up index, since two probabilities may happen to be
    // equal. So every adapted value is compared with the writer's own model.
    EXPECT_TRUE(std::equal(writer.probabilities.begin(), writer.probabilities.end(), lzma_probs));
  });
}

TEST(Decoder, StopsAtTheSizeOrTheEndMarkerWhicheverComesFirst) {
  const stream_writer writer = every_kind_of_item();
  // Sizes past the end of the output count as success too, because the end marker stops the
  // decoder first. Size 0 must write nothing.
  for (size_t size = 0; size < writer.unpacked.size() + 3; ++size) {
    EXPECT_TRUE(unpacks(writer.stream(size), lzma_ok, writer.unpacked.substr(0, size))) << size;
  }
}

TEST(Decoder, KnowsTheEndMarkerBehindAnyLength) {
  // The length selects the tree that decodes the distance: 2, 3 and 4 have one each, and all from
  // 5 to 273 share the fourth.
  for (const uint32_t length : {2U, 3U, 4U, 5U, 273U}) {
    const std::string stream = stream_writer().literals("ab").end_marker(length).stream();
    EXPECT_TRUE(unpacks(stream, lzma_ok, "ab")) << length;
  }
}

TEST(Decoder, IgnoresTheFirstCodedByteAndWhatFollowsTheStream) {
  std::string stream = xz("kernel") + "padding";
  stream[header_size] = '\xAB';
  EXPECT_TRUE(unpacks(stream, lzma_ok, "kernel"));
}

TEST(Decoder, NeedsFiveCodedBytesEvenForNothing) {
  // The range decoder starts by reading one byte that it ignores and four that fill its code, even
  // if the size is 0.
  for (size_t coded = 0; coded <= 5; ++coded) {
    const std::string stream = stream_writer().stream(0).substr(0, header_size + coded);
    EXPECT_TRUE(unpacks(stream, coded == 5 ? lzma_ok : lzma_data_error, "")) << coded;
  }
}

// Now and then no bit needs a stream's last byte, and only the final test can miss it.
TEST(Decoder, MissesTheLastByteEvenWhenAllOutputIsThere) {
  int complete_outputs = 0;
  for (size_t size = 1; size <= 64; ++size) {
    const std::string bytes = sample_bytes(size);
    const std::string sized = stream_writer().literals(bytes).stream(size);
    const std::string marked = stream_writer().literals(bytes).end_marker().stream();
    for (const std::string& stream : {sized, marked}) {
      const unpack_result result = unpack(stream.substr(0, stream.size() - 1), size);
      // `room` equals the output's size here, so a complete output leaves no unwritten byte in the
      // area.
      EXPECT_EQ(result.status, lzma_data_error) << size;
      // Before an end marker the output is complete anyway.
      complete_outputs += stream == sized && result.area == bytes ? 1 : 0;
    }
  }
  // Without this count the test could pass although no size between 1 and 64 ever led to the case
  // it is about.
  EXPECT_GT(complete_outputs, 0);
}

TEST(Decoder, RefusesToCopyFromBeforeTheFirstByte) {
  const auto after = [](const std::string& bytes) { return stream_writer().literals(bytes); };
  // With nothing written, every copy must fail. The four remembered distances all start at 1, so
  // after one byte each of them is valid. A match of 7 at distance 5 overlaps its own output, and
  // distance 6 after five bytes is the first that reaches too far. 0x80000001 would pass as
  // negative in a signed comparison.
  const std::tuple<stream_writer, lzma_status, std::string> cases[] = {
      {after("").match(1, 2), lzma_data_error, ""},
      {after("").short_repeat(), lzma_data_error, ""},
      {after("").long_repeat(0, 2), lzma_data_error, ""},
      {after("").long_repeat(3, 2), lzma_data_error, ""},
      {after("a").long_repeat(1, 2), lzma_ok, "aaa"},
      {after("a").long_repeat(2, 2), lzma_ok, "aaa"},
      {after("a").long_repeat(3, 2), lzma_ok, "aaa"},
      {after("abcde").match(5, 7), lzma_ok, "abcdeabcdeab"},
      {after("abcde").match(6, 2), lzma_data_error, "abcde"},
      {after("abcde").match(0x80000001, 2), lzma_data_error, "abcde"},
      {after("abcde").match(0xFFFFFFFF, 2), lzma_data_error, "abcde"},  // nearly the end marker
  };
  int row = 0;
  for (auto [writer, status, bytes] : cases) {
    EXPECT_TRUE(unpacks(writer.end_marker().stream(), status, bytes)) << "row " << row;
    ++row;
  }
}

// As the area shrinks, its end falls on every kind of item in turn.
TEST(Decoder, FillsTheAreaToItsLastByteAndRefusesMore) {
  // "abc" and five bytes from distance 3 make "abcabcab". With room for 6, the end falls inside
  // the match: "abcabc" must still be written before the decoder reports lzma_data_error.
  const stream_writer ends_in_a_match = stream_writer().literals("abc").match(3, 5).end_marker();
  for (const stream_writer& writer : {every_kind_of_item(), ends_in_a_match}) {
    const size_t size = writer.unpacked.size();
    for (size_t room = size; room > 0; --room) {
      SCOPED_TRACE(room);
      const lzma_status status = room == size ? lzma_ok : lzma_data_error;
      EXPECT_TRUE(unpacks(writer.stream(), status, writer.unpacked, room));
      EXPECT_TRUE(unpacks(writer.stream(room + 1), status, writer.unpacked, room));
      // A size equal to the room ends the stream before the area's limit matters, so even a cut
      // output is a success.
      EXPECT_TRUE(unpacks(writer.stream(room), lzma_ok, writer.unpacked, room));
    }
  }
}

}  // namespace
