#include "console/number.h"

namespace {

char digit_character(uint32_t digit, bool upper_case) {
  const uint8_t letter = upper_case ? 'A' : 'a';
  return static_cast<char>(digit < 10 ? '0' + digit : letter + digit - 10);
}

void reverse(char* first, char* last) {
  for (; first < last; ++first, --last) {
    const char byte = *first;
    *first = *last;
    *last = byte;
  }
}

}  // namespace

// Division yields the last digit first, so the field is built backwards and then turned round.
int32_t lp_FormatNumber(char* buffer, uint32_t value, uint32_t base, bool negative, int32_t width,
                        bool left_justify, char pad_char, bool upper_case) {
  char* end = buffer;
  do {
    *end++ = digit_character(value % base, upper_case);
    value /= base;
  } while (value != 0);

  if (negative) {
    *end++ = '-';
  }

  char* const text_end = end;
  while (end - buffer < width) {
    *end++ = left_justify ? ' ' : pad_char;
  }
  // Zeros belong between the sign and the digits, so the sign trades places with the last one.
  if (negative && end[-1] == '0') {
    text_end[-1] = '0';
    end[-1] = '-';
  }

  // A pad that is left out of the turn stays behind the text.
  reverse(buffer, (left_justify ? text_end : end) - 1);
  return static_cast<int32_t>(end - buffer);
}
