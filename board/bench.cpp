// bench LOADABLE_FILE PAYLOAD
//
// Prints what a boot costs, from `startup` to the kernel's first instruction.

#include <cinttypes>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "board/board.h"

namespace {

// The o32 calling convention keeps this much of a stack above its first stack pointer.
constexpr uint32_t argument_save_area = 16;

void bench(const char* loadable_file, const char* payload) {
  const board::loadable_image image = board::read_loadable_file(loadable_file);
  const board::report report = board::run(image, {.measure = true});
  if (report.how != board::ending::kernel_entered) {
    throw std::runtime_error(report.summary);
  }

  const board::snapshot& boot = report.loader;
  std::printf("instructions        %12" PRIu64 "\n", boot.instructions);
  std::printf("unpacked bytes      %12" PRIu32 "\n", boot.kernel_bytes);
  std::printf("instructions a byte %12.2f\n",
              static_cast<double>(boot.instructions) / boot.kernel_bytes);
  std::printf("code and strings    %12ju bytes\n",
              image.bytes.size() - std::filesystem::file_size(payload));
  std::printf("deepest stack       %12" PRIu32 " bytes\n",
              argument_save_area + boot.first_stack_pointer - boot.lowest_stack_pointer);
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 3) {
    throw std::runtime_error("usage: bench LOADABLE_FILE PAYLOAD");
  }
  bench(argv[1], argv[2]);
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "bench: %s\n", error.what());
  return 1;
}
