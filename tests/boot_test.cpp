// Whole boots of the real loader.elf, on the emulated board.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/images.h"
#include "tests/support/streams.h"

namespace {

using board::ending;

// The transcripts hold what went over the wire, where each \n of the loader's strings is followed
// by a \r.
const std::string banner =
    "\n\r\n\rTaloryn kernel loader for MIPS based SoC\n\rUnpacks and starts the kernel\n\r";
const std::string good_boot =
    banner + "Decompressing kernel... done!\n\rStarting kernel at 80001000...\n\r\n\r";
const std::string bad_properties =
    banner + "Incorrect LZMA stream properties!\n\r\n\rSystem halted!\n\r";
const std::string data_error =
    banner + "Decompressing kernel... failed, data error!\n\r\n\rSystem halted!\n\r";

// Boots, and checks what holds for every boot: the transcript, the manners at the serial port, and
// that no line is written back too early. From the load address, the trace begins behind `startup`.
board::snapshot boot(const board::loadable_image& image, const std::string& transcript,
                     board::setup options = {}, ending hand_off = ending::kernel_entered) {
  options.kernel_entry = load_address;
  options.traced_copies = {link_address};
  board::report report = board::run(image, options);
  const board::snapshot& seen = report.loader;
  // Only the good transcript may end in a hand-off. With any other the loader must have halted,
  // and `hand_off` doesn't count.
  EXPECT_EQ(report.how, transcript == good_boot ? hand_off : ending::loader_halted)
      << report.summary;
  EXPECT_EQ(seen.status & 0x1F, 0U) << "an interrupt could get in";
  EXPECT_EQ(seen.port.sent, transcript);
  EXPECT_EQ(seen.port.sent_while_busy, 0U);
  EXPECT_TRUE(seen.port.empty());
  EXPECT_EQ(seen.stray_device_accesses, 0U);
  EXPECT_EQ(seen.lines_changed_after_write_back, 0U);
  // `seen` refers to report.loader, so the move has to follow the last check.
  return std::move(report.loader);
}

bool holds(const board::snapshot& seen, uint32_t address, const std::string& bytes) {
  return seen.bytes_at(address, bytes.size()) == bytes;
}

// `to` is exclusive and must not lie below `from`, or the unsigned difference wraps round to a
// huge length.
bool untouched(const board::snapshot& seen, uint32_t from, uint32_t to) {
  return holds(seen, from, std::string(to - from, board::stale_byte));
}

TEST(Boot, HandsTheKernelTheFirmwaresWordsFromAnyAddress) {
  const std::string kernel = sample_bytes(300'000);
  board::loadable_image image = build_image(xz(kernel));
  const board::argument_words arguments = {0xFFFFFFFF, 0, 0x82000000, 0x01234567};
  for (const uint32_t address : {load_address, link_address, 0x80400000U}) {
    image.address = image.entry = address;
    const board::snapshot seen = boot(image, good_boot, {.arguments = arguments, .measure = true});
    EXPECT_TRUE(holds(seen, load_address, kernel));
    EXPECT_EQ(seen.kernel_bytes, kernel.size());
    EXPECT_EQ(seen.arguments, arguments);
    // The stack grows down, so this is its depth. A pointer above the top would wrap to a huge
    // number and fail too.
    EXPECT_LT(layout(image).stack_top - seen.lowest_stack_pointer, 1024U);
  }
}

TEST(Boot, KeepsToItsOwnMemoryWithTheLargestWorkspace) {
  const stream_writer writer = every_kind_of_item({.lc = 8, .lp = 4, .pb = 3});
  const std::string stream = writer.stream(writer.unpacked.size());
  const board::loadable_image image = build_image(stream);
  const layout where(image);
  const board::snapshot seen = boot(image, good_boot);

  // The payload ends the image, so its coded data starts `coded` bytes before image_end. The
  // decoder advances a cursor of its own (see rc_init), so the variables still give the full
  // length and the start after the boot.
  const auto coded = static_cast<uint32_t>(stream.size() - header_size);
  const auto size = static_cast<uint32_t>(writer.unpacked.size());
  std::array<uint32_t, 8> variables{};
  std::memcpy(variables.data(), seen.bytes_at(where.variables, 32).data(), 32);
  EXPECT_EQ(variables, (std::array{coded, where.image_end - coded, 8U, 4U, 3U, where.stack_top,
                                   size, load_address}));

  EXPECT_TRUE(holds(seen, load_address, writer.unpacked + image.bytes.substr(size)));
  EXPECT_TRUE(holds(seen, link_address, image.bytes));
  EXPECT_TRUE(untouched(seen, board::kseg0, load_address));
  EXPECT_TRUE(untouched(seen, where.image_end - 0x01FFF000, link_address));
  EXPECT_TRUE(untouched(seen, where.image_end, where.variables));
  EXPECT_TRUE(untouched(seen, where.variables + 32, where.stack_top - 1024));
  // The workspace starts at the stack's top. With lc + lp = 12 it takes 1846 + (768 << 12) =
  // 3,147,574 probabilities of four bytes, which makes 12,590,296 bytes.
  EXPECT_TRUE(untouched(seen, where.stack_top + 12'590'296, board::command_line_address));
}

TEST(Boot, HaltsOnBadPropertiesWithTheLoadAreaUntouched) {
  // The first header byte is (pb * 5 + lp) * 9 + lc, at most (4 * 5 + 4) * 9 + 8 = 224. 0xE1 is
  // 225, the first value out of range.
  const board::loadable_image image = build_image("\xE1" + xz("kernel").substr(1));
  EXPECT_TRUE(holds(boot(image, bad_properties), load_address, image.bytes));
}

TEST(Boot, HaltsOnADataError) {
  // Three ways to fail: no coded data at all, the last byte missing, and a match that reaches back
  // 3 bytes when only 2 have been written.
  const std::string stream = xz(sample_bytes(1000));
  for (const std::string& damaged :
       {stream.substr(0, header_size), stream.substr(0, stream.size() - 1),
        stream_writer().literals("ab").match(3, 2).end_marker().stream()}) {
    boot(build_image(damaged), data_error);
  }
}

TEST(Boot, SynchronisesTheHeadersSizeButNoMoreThanTheLoadArea) {
  const std::string stream = xz(sample_bytes(40));
  // The count is in lines of 32 bytes, rounded up: 33 bytes take 2 lines, and 1000 take 32
  // although only 40 bytes are unpacked.
  const std::pair<uint64_t, uint32_t> cases[] = {
      {0, 0},
      {32, 1},
      {33, 2},
      {1000, 32},  // the end marker comes first
      {kernel_area_size + 1, kernel_area_size / 32},
      {unknown_size, kernel_area_size / 32},
  };
  for (const auto& [size, lines] : cases) {
    const board::snapshot seen =
        boot(build_image(with_size(stream, size)), good_boot, {},
             size == 0 ? ending::nothing_unpacked : ending::kernel_entered);
    // The order counts: the jump with its hazard barrier comes after the last line's operations,
    // so that the kernel's first instructions are fetched with those in effect.
    std::vector<board::operation> expected = line_operations(load_address, lines);
    expected.push_back({board::operation::jr_hb});
    EXPECT_TRUE(seen.operations == expected) << size;
  }
}

TEST(Boot, TakesAKernelThatFillsTheLoadAreaAndNoByteMore) {
  stream_writer writer;
  // 7 literals, the match's fixed 2 and the last literal make 10. The remainder by 273, LZMA's
  // longest match, goes into this first match, so that whole repeats of 273 end just one byte
  // short of the area.
  writer.literals("kernel!").match(7, 2 + (kernel_area_size - 10) % 273);
  while (writer.unpacked.size() < kernel_area_size - 1) {
    writer.long_repeat(0, 273);
  }
  writer.literals("$");
  const std::string kernel = writer.unpacked;
  ASSERT_EQ(kernel.size(), kernel_area_size);

  for (const std::string excess : {"", "+"}) {
    const board::loadable_image image =
        build_image(stream_writer(writer).literals(excess).end_marker().stream());
    const board::snapshot seen = boot(image, excess.empty() ? good_boot : data_error);
    // The image's own copy lies directly behind the load area, so an excess byte would show up as
    // damage to its first byte.
    EXPECT_TRUE(holds(seen, load_address, kernel + image.bytes));
  }
}

TEST(Boot, StartsFromTheLargestImage) {
  std::string stream = xz("kernel");
  // The image grows byte for byte with the payload, so padding behind the stream brings it to
  // exactly 0x01F7F000, the most that the build accepts.
  stream.resize(stream.size() + 0x01F7F000 - build_image(stream).bytes.size(), 'p');
  const board::loadable_image image = build_image(stream);
  const board::snapshot seen = boot(image, good_boot);
  EXPECT_TRUE(holds(seen, load_address, "kernel"));
  EXPECT_TRUE(holds(seen, link_address, image.bytes));
}

}  // namespace
