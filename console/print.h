// The formatter. A conversion has these elements, in this order, all but the last optional:
//
//   %  l  -  0  width  .precision  character
//
// "-" justifies left and "0" pads a number with zeros; "l" and the precision have no effect.
//
//   b      binary          d D    signed decimal      c    character
//   o O    octal           u U    unsigned decimal    s    string, never cut
//   x X    hexadecimal, in lower or upper case
//
// Any other character, "%" included, prints as itself and takes no argument.
//
// Output goes out in pieces: a run of literal text, or one conversion. A piece of more than 256
// bytes prints "fatal error in lp_Print!" in its place and stops the system.
#pragma once

#include <stdarg.h>

// Prints on the serial console, and returns when the last byte has left the port.
void console_printf(const char* format, ...);

// The same, for arguments that have been gathered already.
void lp_Print(const char* format, va_list arguments);
