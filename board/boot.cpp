// boot LOADABLE_FILE
//
// Boots an image on the emulated board. The serial console goes to standard output, the board's own
// words to standard error. The status is 0 only if a kernel was unpacked and began to run.

#include <exception>
#include <iostream>

#include "board/board.h"

namespace {

// Enough for Linux to get as far as this board lets it.
constexpr uint64_t kernel_budget = 200'000'000;

bool boot(const char* path) {
  const board::loadable_image image = board::read_loadable_file(path);
  std::cerr << "board: starting " << path << " with the command line:";
  for (const std::string_view word : board::command_line) {
    std::cerr << ' ' << word;
  }
  std::cerr << '\n';

  const board::report report =
      board::run(image, {.kernel_budget = kernel_budget, .terminal = &std::cout});
  std::cerr << "\nboard: " << report.summary << '\n';
  return report.how == board::ending::kernel_entered;
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 2) {
    std::cerr << "usage: boot LOADABLE_FILE\n";
    return 1;
  }
  return boot(argv[1]) ? 0 : 1;
} catch (const std::exception& error) {
  std::cerr << "board: " << error.what() << '\n';
  return 1;
}
