// The entry routine of the real loader.elf, on the emulated board.

#include <gtest/gtest.h>

#include "tests/support/images.h"
#include "tests/support/streams.h"

namespace {

using board::operation;

// Four different words, so that a lost or swapped argument register shows.
constexpr board::argument_words arguments = {0xFFFFFFFF, 0, 0x80001000, 0x12345678};

// Runs from the image's first byte at `address` up to the first instruction of `end`.
board::snapshot run_until(uint32_t end, board::loadable_image image, uint32_t address,
                          board::setup options) {
  // The board ends a run where it sees the kernel entered. Naming `end` as the kernel's entry
  // turns that into a breakpoint, and the snapshot shows the state at that point.
  image.address = image.entry = address;
  options.kernel_entry = end;
  options.traced_copies = {address};
  board::report report = board::run(image, options);
  EXPECT_EQ(report.how, board::ending::kernel_entered) << report.summary;
  return std::move(report.loader);
}

// All that `startup` issues, if it moves that many lines.
std::vector<operation> startup_operations(uint32_t status, uint32_t lines) {
  // The CP0 registers are, in order, WatchLo, WatchHi, Cause, Status, Count and Compare. Each
  // `ehb` makes the writes before it take effect for the instructions that follow.
  std::vector<operation> all = {{operation::write_cp0, 18, 0},
                                {operation::write_cp0, 19, 0},
                                {operation::write_cp0, 13, 0},
                                {operation::write_cp0, 12, status},
                                {operation::ehb},
                                {operation::write_cp0, 9, 0},
                                {operation::write_cp0, 11, 0},
                                {operation::ehb}};
  // Without a move there is nothing to synchronise, so the cache operations and their `sync` go
  // together. The final `jr_hb` is expected either way.
  if (lines != 0) {
    std::ranges::copy(line_operations(link_address, lines), std::back_inserter(all));
    all.push_back({operation::sync});
  }
  all.push_back({operation::jr_hb});
  return all;
}

void expect_ready_for_boot_main(const board::snapshot& seen, const layout& where) {
  EXPECT_EQ(seen.arguments, arguments);
  // The MIPS o32 convention has the caller reserve 16 bytes for the callee's four register
  // arguments.
  EXPECT_EQ(seen.stack_pointer, where.stack_top - 16);
  // Only the 32 bytes of variables are cleared. The four stale bytes behind them, where the
  // stack's space begins, prove that clearing stops there.
  EXPECT_EQ(seen.bytes_at(where.variables, 36),
            std::string(32, '\0') + std::string(4, board::stale_byte));
}

TEST(Startup, MovesImageAndReserveThenSynchronisesEveryLineOfThem) {
  // The variables jump by a line between an image that ends on a line's edge and one a byte longer.
  const size_t loader_size = build_image(sample_bytes(100)).bytes.size() - 100;
  for (const size_t past_edge : {0U, 1U}) {
    SCOPED_TRACE(past_edge);
    // Fills the image up to a multiple of 32: if loader_size % 32 is 20, the stream gets 44 bytes,
    // or 45 for one past the edge. Counting from 64 instead of 32 keeps it longer than the header
    // that the build demands.
    board::loadable_image image = build_image(sample_bytes(64 - loader_size % 32 + past_edge));
    // Must come before the extra bytes are added, because layout takes the image's end from its
    // size.
    const layout where(image);
    const uint32_t moved = where.variables - link_address;
    // 0x81000 bytes cover the 0x80000 of reserve and its rounding, so every byte that is moved has
    // a known value.
    image.bytes += sample_bytes(0x81000);  // whatever lies behind the image

    const board::snapshot seen =
        run_until(address_of("boot_main"), image, load_address, {.arguments = arguments});
    EXPECT_TRUE(seen.bytes_at(link_address, moved) == image.bytes.substr(0, moved));
    expect_ready_for_boot_main(seen, where);
    EXPECT_TRUE(seen.operations == startup_operations(0x10400000, moved / 32));
    // A store after a line's write-back would stay in the data cache, and instruction fetches
    // could miss it.
    EXPECT_EQ(seen.lines_changed_after_write_back, 0U);
  }
}

TEST(Startup, AtTheLinkAddressOnlySetsTheProcessorAndClears) {
  const board::loadable_image image = build_image(sample_bytes(100));
  // The rows show CU0 (bit 28) being set, BEV (bit 22) and the interrupt masks (bits 8 to 15)
  // being kept, and bits 0 to 4 being cleared.
  const std::pair<uint32_t, uint32_t> statuses[] = {{0, 0x10000000},
                                                    {0x00400004, 0x10400000},
                                                    {0x0000000A, 0x10000000},
                                                    {0x1000FF01, 0x1000FF00},
                                                    {0x0040AA13, 0x1040AA00}};
  for (const auto& [before, after] : statuses) {
    const board::snapshot seen = run_until(address_of("boot_main"), image, link_address,
                                           {.status = before, .arguments = arguments});
    EXPECT_EQ(seen.status, after);
    EXPECT_TRUE(seen.operations == startup_operations(after, 0));
    EXPECT_LT(seen.instructions, 100U) << "too many to have copied nothing";
    expect_ready_for_boot_main(seen, layout(image));
  }
}

TEST(CacheSyncRange, TouchesEachLineThatHoldsAByteOfTheRange) {
  // Eight bytes from 0x8000101C end at 0x80001023 and so touch two lines. In the last row start +
  // length wraps to 0, and the lines at 0xFFFFFFC0 and 0xFFFFFFE0 must be handled all the same.
  const struct {
    uint32_t start, length, first_line, lines;
  } cases[] = {
      {0x80001004, 0, 0, 0},           {0x80001004, 8, 0x80001000, 1},
      {0x8000101C, 8, 0x80001000, 2},  {0x80001000, 32, 0x80001000, 1},
      {0xFFFFFFC1, 63, 0xFFFFFFC0, 2},
  };
  board::loadable_image image = build_image(sample_bytes(100));
  image.address = link_address;
  image.entry = address_of("cache_sync_range");
  for (const auto& [start, length, first_line, lines] : cases) {
    // Called on its own, it returns to nowhere, which ends the run.
    const board::report report =
        board::run(image, {.arguments = {start, length}, .traced_copies = {link_address}});
    EXPECT_TRUE(report.loader.operations == line_operations(first_line, lines))
        << std::hex << start << " + " << length;
  }
}

}  // namespace
