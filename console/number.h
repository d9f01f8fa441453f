#pragma once

#include <stdint.h>

// Renders `value` in base 2, 8, 10 or 16 as a field of at least `width` bytes, and returns the
// field's length. No NUL is added. `buffer` needs room for `width` bytes, and for the 33 that a
// sign and 32 binary digits take. A left-justified field is always padded with spaces.
int32_t lp_FormatNumber(char* buffer, uint32_t value, uint32_t base, bool negative, int32_t width,
                        bool left_justify, char pad_char, bool upper_case);
