// The range decoder, which turns input bytes into bits.
//
// The whole stream is one long number that points into an interval. For each bit the interval is
// split in proportion to the bit's probability; the part that the number lies in tells the bit and
// becomes the new interval. A likely bit hardly narrows it, and so costs hardly any input.
//
// Everything here is forced inline, so that the decoder's four words never leave their registers.
// That makes each use of rc_decode_bit about 100 bytes of code.
#pragma once

#include <stdint.h>

#include "lzma/header.h"
#include "lzma/model.h"
#include "lzma/status.h"

// Any bit may find the input at its end. Rather than have every caller test every bit, a failure
// jumps straight back to lzma_decode_image. Nothing on the way needs tidying up.
using failure_exit = void* [5];  // the compiler's own jump buffer, which needs no library

[[noreturn, gnu::noinline]] inline void fail(failure_exit& exit) {
  __builtin_longjmp(exit, 1);
}

struct range_decoder {
  uint32_t range;  // the interval's width
  uint32_t code;   // how far into the interval the number lies
  const uint8_t* input_pos;
  const uint8_t* input_end;
  failure_exit& exit;
};

constexpr uint32_t rc_init_bytes = 5;
constexpr uint32_t rc_min_range_bits = 24;
constexpr uint32_t adaptation_shift = 5;

// The only place that reads range-coded data.
[[gnu::always_inline]] inline void rc_fetch(range_decoder& rc) {
  rc.code <<= 8;
  if (rc.input_pos == rc.input_end) {
    fail(rc.exit);
  }
  rc.code |= *rc.input_pos++;
}

// The first of the five bytes is an encoder's padding, and falls off the top of `code`.
[[gnu::always_inline]] inline range_decoder rc_init(failure_exit& exit) {
  range_decoder rc{UINT32_MAX, 0, payload_cursor, payload_cursor + payload_remaining, exit};
  for (uint32_t i = 0; i < rc_init_bytes; ++i) {
    rc_fetch(rc);
  }
  return rc;
}

// range < 2^24, as a shift: the constant would need a register.
[[gnu::always_inline]] inline bool rc_needs_byte(const range_decoder& rc) {
  return rc.range >> rc_min_range_bits == 0;
}

// Magnifies an interval that has become too narrow to split finely. One byte is always enough.
[[gnu::always_inline]] inline void rc_normalize(range_decoder& rc) {
  if (rc_needs_byte(rc)) {
    rc.range <<= 8;
    rc_fetch(rc);
  }
}

// The final normalisation test: an encoder always writes the byte that a further bit would fetch.
[[gnu::always_inline]] inline lzma_status rc_finish(const range_decoder& rc) {
  return rc_needs_byte(rc) && rc.input_pos == rc.input_end ? lzma_data_error : lzma_ok;
}

// After each bit its probability moves a 32nd of the way towards what has happened.
[[gnu::always_inline]] inline lzma_prob adapted_to_1(lzma_prob p) {
  return p - (p >> adaptation_shift);
}

// p + ((2048 - p) >> 5), turned round so that 2048 needs no register. A negative number's shift
// rounds the other way, which the 31 makes up for.
[[gnu::always_inline]] inline lzma_prob adapted_to_0(lzma_prob p) {
  constexpr uint32_t rounding = (1 << adaptation_shift) - 1;
  const auto shortfall = static_cast<int32_t>(p - prob_one + rounding);
  return p - static_cast<uint32_t>(shortfall >> adaptation_shift);
}

// The interval's lower part stands for 0, the rest for 1.
[[gnu::always_inline]] inline bool rc_decode_bit(range_decoder& rc, lzma_prob& probability) {
  rc_normalize(rc);
  const uint32_t bound = (rc.range >> prob_bits) * probability;
  if (rc.code < bound) {
    rc.range = bound;
    probability = adapted_to_0(probability);
    return false;
  }
  rc.range -= bound;
  rc.code -= bound;
  probability = adapted_to_1(probability);
  return true;
}

// A place in a bit tree. Its number is a 1 followed by the bits that led to it; we hold that as a
// byte offset, which saves a shift at every level.
struct tree_node {
  uint32_t offset = sizeof(lzma_prob);  // the root
};

[[gnu::always_inline]] inline bool is_leaf(tree_node node, uint32_t n) {
  return node.offset >= sizeof(lzma_prob) << n;
}

[[gnu::always_inline]] inline uint32_t leaf_value(tree_node node, uint32_t n) {
  return node.offset / uint32_t{sizeof(lzma_prob)} & ((1 << n) - 1);
}

// Added as numbers: given a pointer, the compiler works the tree's address out anew at each level.
[[gnu::always_inline]] inline lzma_prob* at_offset(lzma_prob* tree, uint32_t offset) {
  return reinterpret_cast<lzma_prob*>(reinterpret_cast<uintptr_t>(tree) + offset);
}

// Decodes the bit at `node`, and moves on to that child.
[[gnu::always_inline]] inline bool rc_descend(range_decoder& rc, lzma_prob* tree, tree_node& node) {
  lzma_prob& probability = *at_offset(tree, node.offset);
  node.offset *= 2;
  if (rc_decode_bit(rc, probability)) {
    node.offset += sizeof(lzma_prob);
    return true;
  }
  return false;
}

// An n-bit value, highest bit first. A busy tree buys speed with code by taking several levels in
// each turn of the loop; `stride` must divide n.
template <uint32_t stride = 1>
[[gnu::always_inline]] inline uint32_t rc_decode_bit_tree(range_decoder& rc, lzma_prob* tree,
                                                          uint32_t n) {
  tree_node node;
  do {
#pragma GCC unroll 8
    for (uint32_t level = 0; level < stride; ++level) {
      rc_descend(rc, tree, node);
    }
  } while (stride != n && !is_leaf(node, n));
  return leaf_value(node, n);
}

// The same walk, but the first bit is the value's lowest.
[[gnu::always_inline]] inline uint32_t rc_decode_reverse_bit_tree(range_decoder& rc,
                                                                  lzma_prob* tree, uint32_t n) {
  tree_node node;
  uint32_t value = 0;
  uint32_t weight = 1;
  do {
    if (rc_descend(rc, tree, node)) {
      value |= weight;
    }
    weight *= 2;
  } while (weight != 1U << n);
  return value;
}

// n bits that are too random to be worth predicting, highest first: each halves the interval.
[[gnu::always_inline]] inline uint32_t rc_decode_direct_bits(range_decoder& rc, uint32_t n) {
  // In place of a counter, a 1 travels ahead of the value and reaches the sign bit after n steps.
  constexpr uint32_t sign_bit = 1U << 31;
  uint32_t value = sign_bit >> n;
  do {
    rc_normalize(rc);
    rc.range >>= 1;
    value <<= 1;
    if (rc.code >= rc.range) {
      rc.code -= rc.range;
      value |= 1;
    }
  } while (value < sign_bit);
  return value - sign_bit;
}
