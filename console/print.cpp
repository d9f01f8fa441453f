#include "console/print.h"

#include <stdint.h>

#include "console/number.h"
#include "console/write.h"

namespace {

constexpr int32_t max_piece_length = 256;
using piece_buffer = char[max_piece_length];

// A stretch of text that no NUL ends.
struct piece {
  const char* bytes;
  int32_t length;
};

// What stands between a "%" and its conversion character.
struct field_style {
  bool left_justify;
  char pad_char;
  int32_t width;
};

// Every piece passes here before a byte of it is rendered or sent.
void require_fit(int32_t length) {
  if (length <= max_piece_length) {
    return;
  }
  static constexpr char message[] = "fatal error in lp_Print!";
  console_write(message, sizeof message - 1);
  for (;;) {
    asm volatile("");  // C++ may drop a loop that does nothing
  }
}

// The text up to `stop` or the NUL, whichever comes first.
piece piece_before(const char* text, char stop) {
  int32_t length = 0;
  while (text[length] != '\0' && text[length] != stop) {
    ++length;
  }
  return {text, length};
}

bool accept(const char*& format, char wanted) {
  if (*format != wanted) {
    return false;
  }
  ++format;
  return true;
}

bool is_digit(char byte) {
  return static_cast<uint32_t>(byte - '0') < 10;
}

// Leaves `format` on the conversion character. A flag out of its place is that character.
field_style parse_style(const char*& format) {
  accept(format, 'l');
  const bool left_justify = accept(format, '-');
  const char pad_char = accept(format, '0') ? '0' : ' ';

  // Too many digits wrap, which only unsigned arithmetic may do; the result can read as negative.
  uint32_t width = 0;
  for (; is_digit(*format); ++format) {
    width = width * 10 + static_cast<uint32_t>(*format - '0');
  }

  if (accept(format, '.')) {
    while (is_digit(*format)) {
      ++format;
    }
  }
  return {left_justify, pad_char, static_cast<int32_t>(width)};
}

// Whether `byte` is the small letter `letter` or its capital. In ASCII they differ by one bit.
bool is_letter(char byte, char letter) {
  return (byte | ('a' - 'A')) == letter;
}

// The base of a number conversion, and 0 for any other character. Inlined, it would make the
// compiler repeat its caller for each base.
[[gnu::noinline]] uint32_t number_base(char conversion) {
  if (is_letter(conversion, 'x')) {
    return 16;
  }
  if (is_letter(conversion, 'd') || is_letter(conversion, 'u')) {
    return 10;
  }
  if (is_letter(conversion, 'o')) {
    return 8;
  }
  return conversion == 'b' ? 2 : 0;
}

int32_t render_number(piece_buffer& buffer, uint32_t word, uint32_t base, char conversion,
                      const field_style& style) {
  require_fit(style.width);  // the digits alone always fit
  const bool negative = is_letter(conversion, 'd') && static_cast<int32_t>(word) < 0;
  return lp_FormatNumber(buffer, negative ? 0 - word : word, base, negative, style.width,
                         style.left_justify, style.pad_char, conversion == 'X');
}

// Text is filled up to the width with spaces, whatever the pad character, and is never cut.
int32_t render_text(piece_buffer& buffer, piece text, const field_style& style) {
  const int32_t length = style.width > text.length ? style.width : text.length;
  require_fit(length);
  for (int32_t i = 0; i < length; ++i) {
    buffer[i] = ' ';
  }
  char* const start = style.left_justify ? buffer : buffer + length - text.length;
  for (int32_t i = 0; i < text.length; ++i) {
    start[i] = text.bytes[i];
  }
  return length;
}

}  // namespace

void lp_Print(const char* format, va_list arguments) {
  piece_buffer buffer;
  for (;;) {
    const piece run = piece_before(format, '%');
    require_fit(run.length);
    console_write(run.bytes, run.length);
    format += run.length;
    if (!accept(format, '%')) {
      break;
    }

    const field_style style = parse_style(format);
    const char conversion = *format;
    if (conversion == '\0') {
      continue;  // the format ends inside a conversion: stay on its NUL
    }
    piece field{format++, 1};  // an unknown conversion character stands for itself
    if (const uint32_t base = number_base(conversion); base != 0) {
      field = {buffer, render_number(buffer, va_arg(arguments, uint32_t), base, conversion, style)};
    } else if (conversion == 'c' || conversion == 's') {
      char character = 0;
      piece text{&character, 1};
      if (conversion == 'c') {
        character = static_cast<char>(va_arg(arguments, int));
      } else {
        text = piece_before(va_arg(arguments, const char*), '\0');
      }
      field = {buffer, render_text(buffer, text, style)};
    }
    console_write(field.bytes, field.length);
  }
  console_write("", 1);  // the end mark
}

void console_printf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  lp_Print(format, arguments);
  va_end(arguments);
}
