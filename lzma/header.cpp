#include "lzma/header.h"

#include "lzma/addresses.h"

uint32_t payload_remaining;
const uint8_t* payload_cursor;
uint32_t lzma_lc;
uint32_t lzma_lp;
uint32_t lzma_pb;
uint32_t unpacked_size;

namespace {

// The properties byte is a number of three digits, each with a base of its own.
constexpr uint32_t lc_values = 9;
constexpr uint32_t lp_values = 5;
constexpr uint32_t pb_values = 5;

uint32_t read_little_endian_word() {
  uint32_t word = 0;
  for (uint32_t shift = 0; shift < 32; shift += 8) {
    word |= payload_read_byte() << shift;
  }
  return word;
}

// Takes `weight` out of `number` as often as it goes, and returns how often that was.
uint32_t take_digit(uint32_t& number, uint32_t weight) {
  uint32_t digit = 0;
  for (; number >= weight; number -= weight) {
    ++digit;
  }
  return digit;
}

}  // namespace

uint32_t payload_read_byte() {
  --payload_remaining;
  return *payload_cursor++;
}

lzma_status lzma_parse_header() {
  payload_cursor = payload_start;
  payload_remaining = bytes_between(payload_start, payload_end);

  uint32_t properties = payload_read_byte();
  read_little_endian_word();  // the dictionary size
  unpacked_size = read_little_endian_word();
  read_little_endian_word();  // the size's high word

  if (properties >= pb_values * lp_values * lc_values) {
    return lzma_bad_properties;
  }
  lzma_pb = take_digit(properties, lp_values * lc_values);
  lzma_lp = take_digit(properties, lc_values);
  lzma_lc = properties;
  return lzma_ok;
}
