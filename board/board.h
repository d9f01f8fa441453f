// An emulated MT7621 board that runs a finished image: Unicorn's processor, with memory, a serial
// port and firmware of ours. It has no caches, so it records the cache operations that are issued,
// and notices a line that changes after its write-back.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "board/firmware.h"
#include "board/serial_port.h"

namespace board {

struct setup {
  // What the firmware hands over.
  uint32_t status = 0x00400004;  // BEV and ERL, as after a reset
  argument_words arguments = linux_arguments;

  // Where the kernel begins, if not where the image was loaded.
  std::optional<uint32_t> kernel_entry{};

  // In instructions. The default allows some 350 for each byte of a full load area.
  uint64_t loader_budget = 12'000'000'000;
  uint64_t kernel_budget = 0;

  // The addresses at which the image will run; `operations` are seen there only.
  std::vector<uint32_t> traced_copies{};
  // Whether to follow the stack pointer and the stores, which takes a little longer.
  bool measure = false;

  std::ostream* terminal = nullptr;
};

enum class ending {
  kernel_entered,
  nothing_unpacked,   // the hand-off met the loader's own old copy
  kernel_is_no_code,  // it faulted in its first straight run of instructions
  loader_halted,
  processor_fault,
  budget_used_up,
};

// An instruction whose effect does not show in memory.
struct operation {
  enum kind_type { cache, sync, ehb, jr_hb, write_cp0 };

  kind_type kind;
  uint32_t which = 0;  // the cache operation, or the coprocessor 0 register
  uint32_t value = 0;  // the address, or the word written

  bool operator==(const operation&) const = default;
};

// The board at the end of the loader's run: the kernel's first instruction, if it came to that.
struct snapshot {
  uint64_t instructions = 0;
  argument_words arguments{};
  uint32_t stack_pointer = 0;
  uint32_t status = 0;
  std::string memory;

  serial_port port;
  unsigned stray_device_accesses = 0;  // all but whole words at the port's two registers in kseg1

  // Only with setup::traced_copies.
  std::vector<operation> operations;
  unsigned lines_changed_after_write_back = 0;  // a real chip might run their old bytes

  // Only with setup::measure.
  uint32_t first_stack_pointer = 0;
  uint32_t lowest_stack_pointer = UINT32_MAX;
  uint32_t kernel_bytes = 0;  // stored one after the other from the kernel's entry on

  std::string_view bytes_at(uint32_t address, size_t count) const {
    return std::string_view(memory).substr(physical(address), count);
  }
};

struct report {
  ending how;
  std::string summary;  // the same in a sentence, with what became of the kernel
  snapshot loader;
};

// Powers a board up with the image in its memory, and runs it until it ends by itself.
report run(const loadable_image& image, const setup& options);

}  // namespace board
