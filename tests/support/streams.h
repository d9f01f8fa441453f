// LZMA-alone streams to test with: from xz where it can write them, else item by item.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t header_size = 13;
constexpr uint64_t unknown_size = UINT64_MAX;

struct properties {
  uint32_t lc = 3, lp = 0, pb = 2;
};

// The same bytes every time: noise and copies of all lengths and distances, as in a program.
std::string sample_bytes(size_t size);

// The bytes of 32-bit words, as they lie in the board's memory.
std::string words(const std::vector<uint32_t>& values);

// Like all that xz writes, the stream has an unknown size and an end marker.
std::string xz(const std::string& bytes, properties chosen = {});

std::string with_size(std::string stream, uint64_t size);

// An encoder that writes the items that it is told to, valid or not. It shares nothing with the
// decoder, and has the probabilities' places as plain numbers.
class stream_writer {
 public:
  explicit stream_writer(properties chosen = {});

  stream_writer& literals(const std::string& bytes);
  // `back` is 1 for the last byte written.
  stream_writer& match(uint32_t back, uint32_t length);
  stream_writer& long_repeat(uint32_t which, uint32_t length);
  stream_writer& short_repeat();
  stream_writer& end_marker(uint32_t length = 2);

  std::string stream(uint64_t size = unknown_size) const;

  // What a decoder should arrive at, up to the first invalid item.
  std::string unpacked;
  std::vector<uint32_t> probabilities;

 private:
  void narrow(uint32_t offset, uint32_t width);
  bool bit(size_t entry, bool value);
  void tree(size_t start, uint32_t bits, uint32_t value, bool reverse = false);
  void literal(uint8_t byte);
  void write_length(size_t coder, uint32_t length);
  void write_distance(uint32_t distance, uint32_t length);
  void copy(uint32_t length, uint32_t after_literal, uint32_t after_copy);
  uint32_t pos_state() const;

  properties properties_;
  uint32_t state_ = 0;
  std::array<uint32_t, 4> reps_{1, 1, 1, 1};

  // The interval's lower end, as one long big-endian number. Its last four bytes match `range_`.
  std::string low_ = std::string(5, '\0');
  uint32_t range_ = UINT32_MAX;
};

// A few hundred bytes with every kind of item, length and distance, and an end marker.
stream_writer every_kind_of_item(properties chosen = {});
