// The probability model. Every decision in a stream has a probability of its own, chosen by what
// is being decided and by what came before. All lie end to end in one table, laid out here.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The chance that the next bit is 0, in 2048ths.
using lzma_prob = uint32_t;
constexpr uint32_t prob_bits = 11;
constexpr lzma_prob prob_one = 1 << prob_bits;

// The table's address, from the start of decoding on.
extern lzma_prob* lzma_probs;

// A value of n bits is decoded down a binary tree, so that each bit is predicted from those before
// it. The root is entry 1 and the children of entry m are 2m and 2m + 1; entry 0 is not used.
template <uint32_t n>
using bit_tree = lzma_prob[1 << n];

// What the decisions are predicted from.
constexpr uint32_t state_count = 12;      // the kinds of the last few items
constexpr uint32_t pos_state_count = 16;  // the position's low pb bits, with room for all 4
constexpr uint32_t len_state_count = 4;   // a match of 2, 3, 4 or more bytes
constexpr uint32_t max_literal_contexts = 1 << (8 + 4);  // lc + lp bits

constexpr uint32_t short_length_bits = 3;
constexpr uint32_t long_length_bits = 8;

struct length_coder {
  lzma_prob Choice;   // beyond Low?
  lzma_prob Choice2;  // beyond Mid?
  bit_tree<short_length_bits> Low[pos_state_count];
  bit_tree<short_length_bits> Mid[pos_state_count];
  bit_tree<long_length_bits> High;
};

constexpr uint32_t pos_slot_bits = 6;
constexpr uint32_t first_near_slot = 4;
constexpr uint32_t first_far_slot = 14;
constexpr uint32_t first_far_distance = 128;
constexpr uint32_t align_bits = 4;

constexpr uint32_t literal_bits = 8;

struct literal_block {
  bit_tree<literal_bits> plain;
  bit_tree<literal_bits> matched[2];  // by the bit that is expected
};

struct lzma_model {
  lzma_prob IsMatch[state_count][pos_state_count];     // a copy, and not a literal?
  lzma_prob IsRep[state_count];                        // from a recent distance?
  lzma_prob IsRepG0[state_count];                      // older than rep0?
  lzma_prob IsRepG1[state_count];                      // older than rep1?
  lzma_prob IsRepG2[state_count];                      // older than rep2?
  lzma_prob IsRep0Long[state_count][pos_state_count];  // more than one byte from rep0?
  bit_tree<pos_slot_bits> PosSlot[len_state_count];
  lzma_prob SpecPos[first_far_distance - first_far_slot];  // the near slots' trees, without gaps
  bit_tree<align_bits> Align;
  length_coder LenCoder;
  length_coder RepLenCoder;
  literal_block Literal[max_literal_contexts];  // only the first 2^(lc + lp) need memory
};

constexpr uint32_t spec_pos_start = offsetof(lzma_model, SpecPos) / sizeof(lzma_prob);
constexpr uint32_t fixed_prob_count = offsetof(lzma_model, Literal) / sizeof(lzma_prob);
constexpr uint32_t literal_block_prob_count = sizeof(literal_block) / sizeof(lzma_prob);
static_assert(fixed_prob_count == 1846 && literal_block_prob_count == 768,
              "users work out the memory that a board needs from these");
