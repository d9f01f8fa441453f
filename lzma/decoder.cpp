// The LZMA decoder. A stream is a row of items, each told from the others by its first few bits:
//
//   IsMatch  IsRep  IsRepG0
//      0                                              literal       one new byte
//      1       0                                      new match     a length, then a distance
//      1       1       0     IsRep0Long 0             short repeat  one byte from rep0
//      1       1       0     IsRep0Long 1             long repeat   a length, from rep0
//      1       1       1     IsRepG1 0                              ... from rep1
//      1       1       1     IsRepG1 1, IsRepG2 0                   ... from rep2
//      1       1       1     IsRepG1 1, IsRepG2 1                   ... from rep3
//
// All but a literal copy earlier output, which is read where it lies: there is no other window.
// range_decoder.h supplies the bits and model.h their probabilities.
//
// The steps below are forced inline and become one loop. The range decoder's four words stay in
// registers; the rest of `decoder` shares what is left, or waits on the stack.

#include "lzma/decoder.h"

#include "lzma/model.h"
#include "lzma/range_decoder.h"

lzma_prob* lzma_probs;

namespace {

// `state` remembers the last few items, since each kind makes certain others likely:
//
//                             new match   long repeat   short repeat
//   a copy, then this            10           11            11
//   a literal, then this          7            8             9
//   this, then a literal          4            5             6     (5 if it comes from 11)
//   this, then two literals       1            2             3
//   three literals                             0
constexpr uint32_t literal_then_match = 7;
constexpr uint32_t literal_then_long_repeat = 8;
constexpr uint32_t literal_then_short_repeat = 9;
constexpr uint32_t copy_then_match = 10;
constexpr uint32_t copy_then_repeat = 11;
constexpr uint32_t state_row = 3;  // a literal moves `state` down a row, or two from the top one

constexpr uint32_t min_match_length = 2;
constexpr uint32_t end_marker_rep = 0;  // a distance of all ones, plus 1

struct decoder {
  range_decoder rc;
  lzma_model& model;
  uint8_t* output;

  // Copies of what the header said: any store to the output might change a global, for all that
  // the compiler knows.
  uint32_t size;   // where decoding ends
  uint32_t limit;  // where writing ends: `size`, unless the area ends first
  uint32_t pos_mask;
  uint32_t literal_pos_mask;
  uint32_t lc;

  uint32_t state = 0;
  uint32_t rep0 = 1, rep1 = 1, rep2 = 1, rep3 = 1;  // recent distances; 1 is the last byte written
  uint32_t previous_byte = 0;
  uint32_t out_pos = 0;
};

[[gnu::always_inline]] inline bool follows_copy(const decoder& d) {
  return d.state >= literal_then_match;
}

// ---- Literals -----------------------------------------------------------------------------------

// The position's low lp bits, then the previous byte's high lc bits. One shift cuts out both.
[[gnu::always_inline]] inline uint32_t literal_context(const decoder& d) {
  return ((d.out_pos & d.literal_pos_mask) << literal_bits | d.previous_byte) >>
         (literal_bits - d.lc);
}

// A copy has just stopped short of `match_byte`, so this byte is likely to be nearly that one. Its
// bits choose between two trees of their own, until the first that turns out wrong.
[[gnu::always_inline]] inline uint32_t decode_matched_literal(range_decoder& rc,
                                                              literal_block& block,
                                                              uint32_t match_byte) {
  // The bits pass by at the weight of a tree's size, so that one mask gives the tree's offset.
  constexpr uint32_t tree_size = sizeof block.matched[0];
  uint32_t match_bits = match_byte * (tree_size >> literal_bits);
  tree_node symbol;
  do {
    match_bits <<= 1;
    const uint32_t match_bit = match_bits & tree_size;
    // A test on each side of the decoded bit's own branch is cheaper than comparing the two.
    if (rc_descend(rc, at_offset(block.matched[0], match_bit), symbol)) {
      if (match_bit == 0) {
        break;
      }
    } else if (match_bit != 0) {
      break;
    }
  } while (!is_leaf(symbol, literal_bits));

  while (!is_leaf(symbol, literal_bits)) {
    rc_descend(rc, block.plain, symbol);
  }
  return leaf_value(symbol, literal_bits);
}

[[gnu::always_inline]] inline void lzma_decode_literal(decoder& d) {
  if (d.out_pos == d.limit) {
    fail(d.rc.exit);
  }
  literal_block& block = d.model.Literal[literal_context(d)];
  if (follows_copy(d)) {
    d.state -= d.state < copy_then_match ? state_row : 2 * state_row;
    d.previous_byte = decode_matched_literal(d.rc, block, d.output[d.out_pos - d.rep0]);
  } else {
    d.state = d.state < state_row ? 0 : d.state - state_row;
    d.previous_byte = rc_decode_bit_tree<2>(d.rc, block.plain, literal_bits);
  }
  d.output[d.out_pos++] = static_cast<uint8_t>(d.previous_byte);
}

// ---- Lengths and distances ----------------------------------------------------------------------

// A length less 2. Short ones are common, and take fewer bits: Low holds 0 to 7, Mid 8 to 15 and
// High 16 to 271.
[[gnu::always_inline]] inline uint32_t lzma_decode_length(range_decoder& rc, length_coder& coder,
                                                          uint32_t pos_state) {
  if (!rc_decode_bit(rc, coder.Choice)) {
    return rc_decode_bit_tree<short_length_bits>(rc, coder.Low[pos_state], short_length_bits);
  }
  // The two rare trees share one loop.
  lzma_prob* tree = coder.Mid[pos_state];
  uint32_t n = short_length_bits;
  uint32_t first = 1 << short_length_bits;
  if (rc_decode_bit(rc, coder.Choice2)) {
    tree = coder.High;
    n = long_length_bits;
    first *= 2;
  }
  return first + rc_decode_bit_tree(rc, tree, n);
}

// A distance less 1, much like a floating-point number: `pos_slot` gives its two highest bits and
// the number n of bits below them.
//
//   slots  0 to  3   distances 0 to 3     no more bits
//   slots  4 to 13   distances 4 to 127   n bits from the slot's own tree in SpecPos
//   slots 14 to 63   distances from 128   n - 4 direct bits, then 4 from Align
[[gnu::always_inline]] inline uint32_t decode_distance(range_decoder& rc, lzma_model& model,
                                                       uint32_t len) {
  const uint32_t len_state = len < len_state_count ? len : len_state_count - 1;
  const uint32_t pos_slot = rc_decode_bit_tree<2>(rc, model.PosSlot[len_state], pos_slot_bits);
  if (pos_slot < first_near_slot) {
    return pos_slot;
  }

  uint32_t n = (pos_slot >> 1) - 1;
  uint32_t distance = (2 + (pos_slot & 1)) << n;
  lzma_prob* tree = model.Align;
  if (pos_slot < first_far_slot) {
    // A tree's unused entry 0 is the last entry of the one before it. For the first tree that lies
    // outside SpecPos, so count from the start of the whole table.
    tree = reinterpret_cast<lzma_prob*>(&model) + (spec_pos_start - 1 + distance - pos_slot);
  } else {
    distance += rc_decode_direct_bits(rc, n - align_bits) << align_bits;
    n = align_bits;
  }
  return distance + rc_decode_reverse_bit_tree(rc, tree, n);
}

// ---- Matches ------------------------------------------------------------------------------------

enum class match_kind { new_match, long_repeat, short_repeat };

// Moves the chosen one of rep1, rep2 and rep3 to the front; those that it passes move back.
[[gnu::always_inline]] inline void recall_older_distance(decoder& d) {
  uint32_t chosen = d.rep1;
  if (rc_decode_bit(d.rc, d.model.IsRepG1[d.state])) {
    chosen = d.rep2;
    if (rc_decode_bit(d.rc, d.model.IsRepG2[d.state])) {
      chosen = d.rep3;
      d.rep3 = d.rep2;
    }
    d.rep2 = d.rep1;
  }
  d.rep1 = d.rep0;
  d.rep0 = chosen;
}

// Leaves a repeat's distance in rep0, and rep0 free for a new match's.
[[gnu::always_inline]] inline match_kind decode_match_kind(decoder& d, uint32_t pos_state) {
  if (!rc_decode_bit(d.rc, d.model.IsRep[d.state])) {
    d.rep3 = d.rep2;
    d.rep2 = d.rep1;
    d.rep1 = d.rep0;
    d.state = follows_copy(d) ? copy_then_match : literal_then_match;
    return match_kind::new_match;
  }
  if (!rc_decode_bit(d.rc, d.model.IsRepG0[d.state])) {
    if (!rc_decode_bit(d.rc, d.model.IsRep0Long[d.state][pos_state])) {
      d.state = follows_copy(d) ? copy_then_repeat : literal_then_short_repeat;
      return match_kind::short_repeat;
    }
  } else {
    recall_older_distance(d);
  }
  d.state = follows_copy(d) ? copy_then_repeat : literal_then_long_repeat;
  return match_kind::long_repeat;
}

// Byte by byte and upward, because a copy may read what it has just written: that is how a short
// pattern is repeated. Two bytes in a turn halve the pointer arithmetic. Returns the last byte.
[[gnu::always_inline]] inline uint8_t copy_bytes(uint8_t* to, const uint8_t* from, uint32_t count) {
  const uint8_t* const end = to + count;
  uint8_t byte = 0;
  do {
    byte = to[0] = from[0];
    if (to == end - 1) {
      break;
    }
    byte = to[1] = from[1];
    to += 2;
    from += 2;
  } while (to != end);
  return byte;
}

// Every kind of match ends here, so these two tests keep all copies inside the output.
[[gnu::always_inline]] inline void copy_match(decoder& d, uint32_t count) {
  if (d.rep0 > d.out_pos) {
    fail(d.rc.exit);
  }
  uint8_t* to = d.output + d.out_pos;
  const uint8_t* from = to - d.rep0;
  d.out_pos += count;
  if (d.out_pos <= d.limit) {
    d.previous_byte = copy_bytes(to, from, count);
    return;
  }

  // The last copy is cut. That is in order at the header's size, but not at the area's end.
  d.out_pos = d.limit;
  while (to != d.output + d.limit) {
    *to++ = *from++;
  }
  if (d.limit != d.size) {
    fail(d.rc.exit);
  }
}

enum class outcome { go_on, end_marker };

[[gnu::always_inline]] inline outcome lzma_decode_match(decoder& d, uint32_t pos_state) {
  const match_kind kind = decode_match_kind(d, pos_state);
  uint32_t count = 1;
  if (kind != match_kind::short_repeat) {
    length_coder& coder = kind == match_kind::new_match ? d.model.LenCoder : d.model.RepLenCoder;
    const uint32_t len = lzma_decode_length(d.rc, coder, pos_state);
    if (kind == match_kind::new_match) {
      d.rep0 = decode_distance(d.rc, d.model, len) + 1;
      if (d.rep0 == end_marker_rep) {
        return outcome::end_marker;
      }
    }
    count = len + min_match_length;
  }
  copy_match(d, count);
  return outcome::go_on;
}

// ---- The stream ---------------------------------------------------------------------------------

[[gnu::always_inline]] inline outcome decode_item(decoder& d) {
  const uint32_t pos_state = d.out_pos & d.pos_mask;
  if (!rc_decode_bit(d.rc, d.model.IsMatch[d.state][pos_state])) {
    lzma_decode_literal(d);
    return outcome::go_on;
  }
  return lzma_decode_match(d, pos_state);
}

// A function of its own, since the compiler is timid in one that holds a failure_exit.
[[gnu::noinline]] lzma_status decode_stream(uint8_t* output, failure_exit& exit) {
  decoder d{.rc = rc_init(exit),
            .model = *reinterpret_cast<lzma_model*>(lzma_probs),
            .output = output,
            .size = unpacked_size,
            .limit = lzma_output_limit(output),
            .pos_mask = (1U << lzma_pb) - 1,
            .literal_pos_mask = (1U << lzma_lp) - 1,
            .lc = lzma_lc};
  if (d.size != 0) {  // so that the loop can have its test at the bottom, where it is cheapest
    while (decode_item(d) == outcome::go_on && d.out_pos != d.size) {
    }
  }
  return rc_finish(d.rc);
}

// Nothing is known at the start, so every bit is as likely 0 as 1.
void set_up_workspace() {
  lzma_probs = probability_workspace;
  const uint32_t count = fixed_prob_count + (literal_block_prob_count << (lzma_lc + lzma_lp));
  for (lzma_prob* entry = lzma_probs; entry != lzma_probs + count; ++entry) {
    *entry = prob_one / 2;
  }
}

}  // namespace

lzma_status lzma_decode_image(uint8_t* output) {
  set_up_workspace();
  failure_exit exit;
  if (__builtin_setjmp(exit) != 0) {
    return lzma_data_error;  // from fail()
  }
  return decode_stream(output, exit);
}
