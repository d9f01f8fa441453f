// Whole streams exercise the range decoder; here are the edges that they would meet only by luck.

#include "lzma/range_decoder.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

class RangeDecoder : public testing::Test {
 protected:
  // The input is the one byte 0xAB, or nothing at all if `bytes_left` is 0.
  range_decoder with(uint32_t range, uint32_t code, size_t bytes_left = 1) {
    return {range, code, input, input + bytes_left, unused_exit};
  }

  const uint8_t input[1] = {0xAB};
  failure_exit unused_exit = {};
};

TEST_F(RangeDecoder, TheBoundItselfDecodesAsOne) {
  const auto decode = [&](uint32_t code) {
    range_decoder rc = with(0xFFFFFFFF, code);
    lzma_prob p = 1024;
    const bool bit = rc_decode_bit(rc, p);
    return std::tuple(bit, rc.range, rc.code, p);
  };
  // The bound is (0xFFFFFFFF >> 11) * 1024 = 0x7FFFFC00. A code just below it gives 0 and raises p
  // by 1024 / 32; the bound itself gives 1 and leaves code 0.
  EXPECT_EQ(decode(0x7FFFFBFF), std::tuple(false, 0x7FFFFC00U, 0x7FFFFBFFU, 1056U));
  EXPECT_EQ(decode(0x7FFFFC00), std::tuple(true, 0x800003FFU, 0U, 992U));
}

TEST_F(RangeDecoder, TheSignedShiftAdaptsEveryProbabilityAsTheFormatDoes) {
  // Adaptation that starts from 1024 never leaves this range: at 31 and at 2017 the step rounds
  // down to 0.
  for (lzma_prob p = 31; p <= 2017; ++p) {
    ASSERT_EQ(adapted_to_0(p), p + (2048 - p) / 32) << p;
  }
}

TEST_F(RangeDecoder, FetchesBeforeABitAndOnlyBelowTwoToThe24) {
  // A range of exactly 2^24 is still large enough, so the first bit leaves the input alone. It
  // halves the range to 2^23, and the second bit must fetch 0xAB before it halves 2^31 to 2^30.
  range_decoder rc = with(1 << 24, 1 << 23);
  EXPECT_EQ(rc_decode_direct_bits(rc, 1), 1U);
  EXPECT_EQ(std::tuple(rc.range, rc.code, rc.input_pos), std::tuple(1U << 23, 0U, &input[0]));
  EXPECT_EQ(rc_decode_direct_bits(rc, 1), 0U);
  EXPECT_EQ(std::tuple(rc.range, rc.code, rc.input_pos), std::tuple(1U << 30, 0xABU, rc.input_end));
}

TEST_F(RangeDecoder, TheFinalTestAsksOnlyForTheByteThatAFurtherBitWouldFetch) {
  // The code of 5 is left over on purpose: a code other than 0 is no error at the end.
  EXPECT_EQ(rc_finish(with(1 << 24, 5, 0)), lzma_ok);
  EXPECT_EQ(rc_finish(with((1 << 24) - 1, 5, 1)), lzma_ok);
  EXPECT_EQ(rc_finish(with((1 << 24) - 1, 5, 0)), lzma_data_error);
}

}  // namespace
