/*
 * Builds LZMA streams for tests, either by running `xz` on bytes or by range-coding items one at a
 * time as the caller names them. Each item becomes yes-or-no decisions, which `bit` codes against
 * adaptive entries of `probabilities` and `narrow` turns into digits of `low_`. Items also extend
 * `unpacked` and update the state and recent distances, on which the coding of the next item
 * depends. So an item's bits must be written before `unpacked` grows, because `pos_state` reads
 * its size.
 */
#include "tests/support/streams.h"

#include <algorithm>
#include <bit>
#include <random>

#include "tests/support/shell.h"

namespace {

// Where each group starts in `probabilities`. Groups indexed by state and position take 12 * 16 =
// 192 entries, and a length coder takes 2 + 128 + 128 + 256 = 514.
enum group : size_t {
  is_match = 0,
  is_rep = 192,
  is_rep_g0 = 204,
  is_rep_g1 = 216,
  is_rep_g2 = 228,
  is_rep0_long = 240,
  slots = 432,
  near_trees = 688,
  align_tree = 802,
  match_lengths = 818,
  repeat_lengths = 1332,
  literal_blocks = 1846,
};

}  // namespace

std::string sample_bytes(size_t size) {
  std::mt19937 random(1);
  // Picks a power-of-two range first and a value below it second, so small values are common but
  // large ones still occur.
  const auto up_to_bits = [&](uint32_t bits) {
    const size_t range = size_t{2} << random() % bits;
    return random() % range;
  };
  // One byte to begin with, so that a copy has a source and the modulo below never divides by
  // zero.
  std::string bytes = "?";
  std::array<size_t, 4> distances{1, 1, 1, 1};
  while (bytes.size() < size) {
    for (size_t count = up_to_bits(3); count > 0; --count) {
      bytes += static_cast<char>(up_to_bits(8));
    }
    size_t& back = distances[random() % distances.size()];
    if (random() % 2 == 0) {
      back = 1 + up_to_bits(22) % bytes.size();
    }
    // Going byte by byte lets a copy run into its own output, as LZMA allows.
    for (size_t count = up_to_bits(9); count > 0; --count) {
      bytes += bytes[bytes.size() - back];
    }
  }
  bytes.resize(size);
  return bytes;
}

std::string words(const std::vector<uint32_t>& values) {
  return {reinterpret_cast<const char*>(values.data()), 4 * values.size()};
}

std::string xz(const std::string& bytes, properties chosen) {
  const std::string options = "--lzma1=lc=" + std::to_string(chosen.lc) +
                              ",lp=" + std::to_string(chosen.lp) +
                              ",pb=" + std::to_string(chosen.pb);
  return output_of({"xz", "--format=lzma", options, "-c", write_file(scratch("plain"), bytes)});
}

std::string with_size(std::string stream, uint64_t size) {
  // The size is little-endian in bytes 5 to 12. A stream shorter than the header throws.
  for (size_t at = 5; at < header_size; ++at, size >>= 8) {
    stream.at(at) = static_cast<char>(size);
  }
  return stream;
}

stream_writer::stream_writer(properties chosen)
    : probabilities(literal_blocks + (768U << (chosen.lc + chosen.lp)), 1024),
      properties_(chosen) {}

// Keeps `width` of the interval, from `offset` on.
void stream_writer::narrow(uint32_t offset, uint32_t width) {
  auto digit = low_.rbegin();
  // A carry may ripple back through earlier digits, which is why `low_` is kept whole: 00 FF plus
  // 1 becomes 01 00.
  for (uint64_t carry = offset; carry != 0; carry >>= 8, ++digit) {
    carry += static_cast<uint8_t>(*digit);
    *digit = static_cast<char>(carry);
  }
  for (range_ = width; range_ < 1U << 24; range_ <<= 8) {
    low_ += '\0';
  }
}

bool stream_writer::bit(size_t entry, bool value) {
  uint32_t& p = probabilities.at(entry);
  // `p` is the chance of false in 2048ths. It stays within 31 to 2017, as the steps of a 32nd
  // round down to nothing there, so neither part of the interval is ever empty.
  const uint32_t bound = range_ / 2048 * p;
  narrow(value ? bound : 0, value ? range_ - bound : bound);
  p = value ? p - p / 32 : p + (2048 - p) / 32;
  return value;
}

void stream_writer::tree(size_t start, uint32_t bits, uint32_t value, bool reverse) {
  // The bits so far, after a leading 1, pick the entry: 3 bits of value 5 use nodes 1, 3 and 6.
  size_t node = 1;
  for (uint32_t i = 0; i < bits; ++i) {
    node = 2 * node + bit(start + node, value >> (reverse ? i : bits - 1 - i) & 1);
  }
}

uint32_t stream_writer::pos_state() const {
  return static_cast<uint32_t>(unpacked.size() % (1U << properties_.pb));
}

void stream_writer::literal(uint8_t byte) {
  bit(is_match + state_ * 16 + pos_state(), false);
  const uint32_t previous = unpacked.empty() ? 0 : static_cast<uint8_t>(unpacked.back());
  const size_t context = (unpacked.size() % (1U << properties_.lp) << properties_.lc) +
                         (previous >> (8 - properties_.lc));
  // With a distance of 0, as after an end marker, the subtraction wraps and the test fails.
  bool matching = state_ >= 7 && reps_[0] - 1 < unpacked.size();
  const uint8_t expected =
      matching ? static_cast<uint8_t>(unpacked[unpacked.size() - reps_[0]]) : 0;
  size_t node = 1;
  for (int i = 7; i >= 0; --i) {
    const bool guess = expected >> i & 1;
    const size_t third = matching ? 1U + guess : 0;
    const bool value = bit(literal_blocks + context * 768 + third * 256 + node, byte >> i & 1);
    // From the first bit that differs from the expected byte, the rest use the plain third.
    matching = matching && value == guess;
    node = 2 * node + value;
  }
  unpacked += static_cast<char>(byte);
  state_ = std::array{0U, 0U, 0U, 0U, 1U, 2U, 3U, 4U, 5U, 6U, 4U, 5U}.at(state_);
}

stream_writer& stream_writer::literals(const std::string& bytes) {
  for (const char byte : bytes) {
    literal(static_cast<uint8_t>(byte));
  }
  return *this;
}

void stream_writer::write_length(size_t coder, uint32_t length) {
  // Length 12 is written as true, false, then 2 in the middle tree.
  if (!bit(coder, length >= 10)) {
    tree(coder + 2 + 8 * pos_state(), 3, length - 2);
  } else if (!bit(coder + 1, length >= 18)) {
    tree(coder + 130 + 8 * pos_state(), 3, length - 10);
  } else {
    tree(coder + 258, 8, length - 18);
  }
}

void stream_writer::write_distance(uint32_t distance, uint32_t length) {
  // `distance` counts from 0. For 69, `low_bits` is 5 and the slot 12, leaving the low five bits,
  // 00101, to follow.
  const uint32_t low_bits = distance < 4 ? 0 : static_cast<uint32_t>(std::bit_width(distance)) - 2;
  const uint32_t slot = 2 * low_bits + (distance >> low_bits);
  tree(slots + 64 * std::min(length - 2, 3U), 6, slot);
  if (slot < 14) {
    tree(near_trees + (distance >> low_bits << low_bits) - slot - 1, low_bits, distance, true);
    return;
  }
  // Bits above the lowest four halve the interval evenly, without a probability.
  for (uint32_t i = low_bits - 1; i >= 4; --i) {
    narrow((distance >> i & 1) * (range_ / 2), range_ / 2);
  }
  tree(align_tree, 4, distance, true);
}

void stream_writer::copy(uint32_t length, uint32_t after_literal, uint32_t after_copy) {
  state_ = state_ < 7 ? after_literal : after_copy;
  // A distance beyond the start copies nothing, though its item has been written.
  for (; length > 0 && reps_[0] - 1 < unpacked.size(); --length) {
    unpacked += unpacked[unpacked.size() - reps_[0]];
  }
}

stream_writer& stream_writer::match(uint32_t back, uint32_t length) {
  bit(is_match + state_ * 16 + pos_state(), true);
  bit(is_rep + state_, false);
  write_length(match_lengths, length);
  write_distance(back - 1, length);
  reps_ = {back, reps_[0], reps_[1], reps_[2]};
  copy(length, 7, 10);
  return *this;
}

// A length of 1 makes it a short repeat.
stream_writer& stream_writer::long_repeat(uint32_t which, uint32_t length) {
  bit(is_match + state_ * 16 + pos_state(), true);
  bit(is_rep + state_, true);
  if (!bit(is_rep_g0 + state_, which > 0)) {
    bit(is_rep0_long + state_ * 16 + pos_state(), length > 1);
  } else if (bit(is_rep_g1 + state_, which > 1)) {
    bit(is_rep_g2 + state_, which > 2);
  }
  if (length > 1) {
    write_length(repeat_lengths, length);
  }
  // Moves the chosen distance to the front and keeps the others in order: `which` 2 turns a, b, c,
  // d into c, a, b, d.
  std::rotate(reps_.begin(), reps_.begin() + which, reps_.begin() + which + 1);
  copy(length, length > 1 ? 8 : 9, 11);
  return *this;
}

stream_writer& stream_writer::short_repeat() {
  return long_repeat(0, 1);
}

stream_writer& stream_writer::end_marker(uint32_t length) {
  // 0 wraps to the distance UINT32_MAX, which is LZMA's end marker.
  return match(0, length);
}

std::string stream_writer::stream(uint64_t size) const {
  std::string header(header_size, '\0');  // a dictionary of size 0, which must not matter
  // The default properties give (2 * 5 + 0) * 9 + 3 = 93.
  header[0] = static_cast<char>((properties_.pb * 5 + properties_.lp) * 9 + properties_.lc);
  return with_size(header, size) + low_;
}

stream_writer every_kind_of_item(properties chosen) {
  stream_writer writer(chosen);
  writer.literals("\xA5")
      .short_repeat()
      .literals(
          "\xB4"
          "Akernel\xFF")
      .match(2, 5)
      .match(4, 2);
  writer.literals("l").match(5, 3).short_repeat().literals("xyz").match(11, 4).literals("\x80");
  for (const uint32_t which : {3U, 0U, 2U, 1U, 3U}) {
    writer.long_repeat(which, 9 + which).literals(std::string(which, 'r'));
  }
  // Lengths 17 and 18 lie either side of a length tree's limit, and 273 is the longest. Distances
  // 128 and 129 lie either side of slot 14, where the evenly halved bits begin.
  writer.match(70, 18).long_repeat(2, 273).match(128, 17).match(129, 10).long_repeat(1, 2);
  // A literal whose every bit is the one expected, then a copy from the very first byte.
  writer.literals(writer.unpacked.substr(writer.unpacked.size() - 128, 1));
  writer.match(static_cast<uint32_t>(writer.unpacked.size()), 40).literals("end").end_marker();
  return writer;
}
