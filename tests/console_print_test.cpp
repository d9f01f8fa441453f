// The console above the serial port: what reaches uart_put_byte.

#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include "console/print.h"
#include "console/uart.h"
#include "console/write.h"

namespace {

using namespace std::string_literals;

std::string line;

}  // namespace

void uart_put_byte(uint8_t byte) {
  line += static_cast<char>(byte);
}

namespace {

// The format lies in a buffer of its exact size, so that a read behind its NUL is caught.
template <typename... Arguments>
std::string printed(const std::string& format, Arguments... arguments) {
  const std::vector<char> exact(format.c_str(), format.c_str() + format.size() + 1);
  line.clear();
  console_printf(exact.data(), arguments...);
  return line;
}

std::string spaces(size_t count) {
  return std::string(count, ' ');
}

TEST(ConsoleWrite, AddsCarriageReturnsAndDropsOnlyTheLoneNul) {
  const std::tuple<std::string, int32_t, std::string> cases[] = {
      {"\n\n", 2, "\n\r\n\r"}, {"\r\n", 2, "\r\n\r"},
      {"abc", 1, "a"},         {"abc", 0, ""},
      {"abc", -1, ""},         {"\0"s, 1, ""},
      {"\0\0"s, 2, "\0\0"s},   {"\x80\xFF", 2, "\x80\xFF"},
  };
  for (const auto& [buffer, length, sent] : cases) {
    line.clear();
    console_write(buffer.data(), length);
    EXPECT_EQ(line, sent);
  }
}

TEST(Print, ConvertsAWord) {
  const std::tuple<std::string, int64_t, std::string> cases[] = {
      // Every conversion
      {"%b", 5, "101"},
      {"%o", 8, "10"},
      {"%O", -1, "37777777777"},
      {"%d", 0x80000000, "-2147483648"},
      {"%d", 0, "0"},
      {"%D", -1, "-1"},
      {"%u", -1, "4294967295"},
      {"%U", -2, "4294967294"},
      {"%x", -0x544, "fffffabc"},
      {"%X", 0xABC, "ABC"},
      {"%c", 0x141, "A"},
      // Flags, width and precision
      {"at %08x...\n", 7, "at 00000007...\n\r"},
      {"%5d", -42, "  -42"},
      {"%05d", -42, "-0042"},
      {"%005d", 42, "00042"},
      {"%00d", 42, "42"},
      {"%l-05.9d", 42, "42   "},
      {"%.x", 255, "ff"},
      {"%03c", 'A', "  A"},
      {"%-3c", 'A', "A  "},
      {"%c", 0x100, ""},
      {"%3c", 0, "  \0"s},
      // A flag out of its place, or an unknown character, is itself and takes no argument
      {"%0-5d %--5d %-l5d %.-5d %llx %d", 7, "-5d -5d l5d -5d lx 7"},
      {"%% %5% %i %B %C %S %\xE4 \xFF %d", 7, "% % i B C S \xE4 \xFF 7"},
      // Widths that wrap
      {"%4294967301d", 1, "    1"},
      {"%4294967295d", 1, "1"},
      {"%2147483648d", 1, "1"},
      {"%2147483648c", 'A', "A"},
      {"%-4294967295c", 'A', "A"},
      // The longest pieces
      {"%256d", 5, spaces(255) + "5"},
      {"%-256c", 'A', "A" + spaces(255)},
      {spaces(256) + "%%" + spaces(256), 0, spaces(256) + "%" + spaces(256)},
  };
  for (const auto& [format, word, text] : cases) {
    EXPECT_EQ(printed(format, static_cast<uint32_t>(word)), text) << format;
  }
}

TEST(Print, FillsAStringAndNeverCutsIt) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"%3.2s", "hello", "hello"},
      {"%08s", "hello", "   hello"},
      {"%-8s", "hello", "hello   "},
      {"[%s]", "", "[]"},
      {"%3s", "", "   "},
      {"%s", "%d\n", "%d\n\r"},
      {"%2147483648s", "hello", "hello"},
      {"%256s", "a", spaces(255) + "a"},
      {"%s", spaces(256), spaces(256)},
  };
  for (const auto& [format, argument, text] : cases) {
    EXPECT_EQ(printed(format, argument.c_str()), text) << format;
  }
}

TEST(Print, TakesArgumentsInOrder) {
  EXPECT_EQ(printed("%d%s%c%x%s%u%o", 1, "two", '3', 4, "five", 6, 7), "1two34five67");
}

TEST(Print, StopsAtTheNulInsideAConversion) {
  for (const std::string ending : {"", "%", "%l", "%-", "%0", "%999", "%.", "%l-05.3"}) {
    EXPECT_EQ(printed("abc" + ending), "abc") << ending;
  }
}

// Prints in a process that the test can afford to lose. If the call is still running after far
// more processor time than any format takes, says what has been sent.
template <typename Argument>
void print_until_stuck(const std::string& format, Argument argument) {
  std::signal(SIGVTALRM, [](int /*signal*/) {
    _exit(write(STDERR_FILENO, line.data(), line.size()) < 0 ? 1 : 0);
  });
  const itimerval timer{.it_interval = {}, .it_value = {.tv_sec = 0, .tv_usec = 50'000}};
  setitimer(ITIMER_VIRTUAL, &timer, nullptr);
  printed(format, argument);
}

template <typename Argument>
void expect_fatal_stop(const std::string& piece, Argument argument) {
  EXPECT_EXIT(print_until_stuck("a%%" + piece + "z", argument), testing::ExitedWithCode(0),
              "^a%fatal error in lp_Print!$")
      << piece;
}

TEST(PrintDeathTest, StopsForGoodBeforeAnyByteOfAnOverlongPiece) {
  for (const char* piece : {"%257d", "%-257x", "%2147483647u", "%4294967553b", "%257c"}) {
    expect_fatal_stop(piece, 1);
  }
  expect_fatal_stop("%-257s", "a");
  expect_fatal_stop("%10s", spaces(257).c_str());
  expect_fatal_stop(spaces(256), 0);  // with the "z", a run of 257
}

}  // namespace
