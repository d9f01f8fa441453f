/*
 * Runs lp_FormatNumber over a table of values, bases, signs, widths and paddings. Each row is
 * checked for the text written, the length returned and the bytes behind the field.
 */
#include <gtest/gtest.h>

#include "console/number.h"

namespace {

TEST(Number, WritesItsFieldAndNothingBehindIt) {
  constexpr bool minus = true, plus = false, left = true, right = false;
  // A '0' pads between sign and digits (-0042), a '*' before the sign (***-42). Left-justified
  // fields are filled with blanks even if pad_char is '0', and a width that is too small or
  // negative changes nothing.
  const struct {
    std::string field;
    uint32_t value, base;
    bool negative = plus;
    int32_t width = 0;
    bool left_justify = right;
    char pad_char = ' ';
    bool upper_case = false;
  } cases[] = {
      {"0", 0, 10},
      {"-0", 0, 16, minus},
      {"4294967295", 0xFFFFFFFF, 10},
      {"37777777777", 0xFFFFFFFF, 8},
      {"-" + std::string(32, '1'), 0xFFFFFFFF, 2, minus},
      {"-2147483648", 0x80000000, 10, minus},
      {"9af", 0x9AF, 16},
      {"9AF", 0x9AF, 16, plus, 0, right, ' ', true},
      {"   42", 42, 10, plus, 5},
      {"  -42", 42, 10, minus, 5},
      {"00042", 42, 10, plus, 5, right, '0'},
      {"-0042", 42, 10, minus, 5, right, '0'},
      {"-040", 40, 10, minus, 4, right, '0'},
      {"-42", 42, 10, minus, 3, right, '0'},
      {"-42", 42, 10, minus, 2, right, '0'},
      {"42", 42, 10, plus, INT32_MIN, right, '0'},
      {"***-42", 42, 10, minus, 6, right, '*'},
      {"42   ", 42, 10, plus, 5, left, '0'},
      {"-42  ", 42, 10, minus, 5, left, '0'},
  };
  for (const auto& c : cases) {
    // The four spare '#' would reveal a terminator or any other byte written just behind the
    // field.
    std::string buffer(c.field.size() + 4, '#');
    EXPECT_EQ(lp_FormatNumber(buffer.data(), c.value, c.base, c.negative, c.width, c.left_justify,
                              c.pad_char, c.upper_case),
              std::ssize(c.field));
    EXPECT_EQ(buffer, c.field + "####");
  }
}

}  // namespace
