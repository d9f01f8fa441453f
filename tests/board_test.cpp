// The emulated board itself, on which the other tests' word rests, and the commands that run it.

#include <gmock/gmock.h>

#include "image/elf_file.h"
#include "tests/support/images.h"
#include "tests/support/shell.h"
#include "tests/support/streams.h"

// Unicorn 2.1 loses a few bytes with each processor, which we cannot mend.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
  return "leak:libunicorn.so";
}

namespace {

using board::ending;
using testing::HasSubstr;

constexpr uint32_t nop = 0;
constexpr uint32_t branch_to_itself = 0x1000FFFF;

board::report run_program(const std::vector<uint32_t>& program) {
  return board::run({load_address, load_address, words(program)},
                    {.loader_budget = 100'000, .traced_copies = {load_address}});
}

TEST(Board, EndsEveryRunAndSaysHow) {
  const std::tuple<std::vector<uint32_t>, ending, std::string> cases[] = {
      // li t0, 10; 1: bnez t0, 1b; addiu t0, -1; j 0x80001000; nop
      {{0x2408000A, 0x1500FFFF, 0x2508FFFF, 0x08000400, nop},
       ending::nothing_unpacked,
       "into itself"},
      // the same with a store: li t0, 10; 1: bnez t0, 1b; addiu t0, -1; lui t1, 0x8000;
      // sw t0, 0x1000(t1); j 0x80001000; nop
      {{0x2408000A, 0x1500FFFF, 0x2508FFFF, 0x3C098000, 0xAD281000, 0x08000400, nop},
       ending::kernel_entered,
       "after 27 instructions"},
      // lui t0, 0xBE00; 1: lw t1, 0xC14(t0); b 1b; nop
      {{0x3C08BE00, 0x8D090C14, 0x1000FFFE, nop}, ending::loader_halted, "idle serial port"},
      {{nop, branch_to_itself, nop}, ending::loader_halted, "0x80001004"},
      // nop; 1: nop; b 1b; nop
      {{nop, nop, 0x1000FFFE, nop}, ending::budget_used_up, "still running"},
      // lui t0, 0x9000; lw t0, 0(t0)
      {{0x3C089000, 0x8D080000, branch_to_itself, nop}, ending::processor_fault, "is nothing"},
      // on into memory that nobody wrote
      {{nop}, ending::processor_fault, "exception"},
      // break
      {{0x0000000D, branch_to_itself, nop}, ending::processor_fault, "exception"},
  };
  for (const auto& [program, how, phrase] : cases) {
    const board::report report = run_program(program);
    EXPECT_EQ(report.how, how) << report.summary;
    EXPECT_THAT(report.summary, HasSubstr(phrase));
  }
}

TEST(Board, NoticesBadMannersAtTheSerialPort) {
  const std::tuple<uint32_t, uint32_t, unsigned> cases[] = {
      {0x3C08BE00, 0xAD040C00, 0},  // lui t0, 0xBE00; sw a0, 0xC00(t0)
      {0x3C08BE00, 0xA1040C00, 1},  // lui t0, 0xBE00; sb a0, 0xC00(t0)
      {0x3C089E00, 0xAD040C00, 1},  // lui t0, 0x9E00; sw a0, 0xC00(t0)
  };
  for (const auto& [lui, store, stray] : cases) {
    const board::snapshot seen = run_program({lui, store, branch_to_itself, nop}).loader;
    EXPECT_EQ(seen.port.sent_while_busy, 1U);
    EXPECT_EQ(seen.stray_device_accesses, stray);
    EXPECT_FALSE(seen.port.empty());
  }
}

TEST(Board, NoticesALineThatChangesAfterItsLastWriteBack) {
  constexpr uint32_t lui = 0x3C088010;         // lui t0, 0x8010
  constexpr uint32_t write_back = 0xBD150004;  // cache 0x15, 4(t0)
  constexpr uint32_t store = 0xA100001F;       // sb zero, 31(t0)
  for (const auto& [last, changed] : {std::pair{nop, 1U}, {write_back, 0U}}) {
    const board::report report = run_program({lui, write_back, store, last, branch_to_itself, nop});
    EXPECT_EQ(report.loader.lines_changed_after_write_back, changed);
  }
}

TEST(Board, RefusesAFileThatIsNoLoadableImage) {
  const std::string good = wrap_in_elf("code", load_address);
  const auto with_byte = [&](size_t at, char byte) {
    return std::string(good).replace(at, 1, 1, byte);
  };
  const std::pair<std::string, std::string> cases[] = {
      {"", "empty"},
      {"some text", "no ELF file"},
      {good.substr(0, 60), "inside a header"},
      {good.substr(0, 0x1003), "inside its segment"},
      {with_byte(18, 3), "MIPS"},
      {with_byte(24, 4), "entry point"},
      {with_byte(44, 2), "one segment"},
      {wrap_in_elf("code", 0x88000000), "outside the board's memory"},
  };
  for (const auto& [bytes, reason] : cases) {
    const std::string path = write_file(scratch("bad.elf"), bytes);
    EXPECT_THAT([&] { board::read_loadable_file(path); },
                testing::ThrowsMessage<std::runtime_error>(
                    testing::AllOf(HasSubstr(path), HasSubstr(reason))));
  }
}

command_result make_goal(const std::string& goal, const std::string& payload) {
  return run_command(make({goal, "O=" + scratch("commands"), "PAYLOAD=" + payload}));
}

TEST(Commands, BootRunsTheDemoKernelAndLeavesTheUsersImageAlone) {
  ASSERT_EQ(make_goal("image", write_file(scratch("mine.lzma"), xz("mine"))).status, 0);
  const std::string mine = read_file(scratch("commands/loader.elf"));

  const command_result result = make_goal("boot", "");
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_THAT(
      result.output,
      testing::EndsWith("Demo kernel: a0=00000002 a1=87fff000 a2=00000000 a3=00000000\r\n"));
  EXPECT_EQ(read_file(scratch("commands/loader.elf")), mine);
}

TEST(Commands, BootAndBenchFailUnlessAKernelStarts) {
  const std::string cut = xz("kernel").substr(0, 20);
  const std::string raw_kernel = std::string(1024, '\0') + "code";
  const std::array<std::string, 3> cases[] = {
      {"boot", cut, "loader halted"},
      {"bench", cut, "loader halted"},
      {"boot", raw_kernel, "nothing was unpacked.*not compressed"},
      {"boot", xz(""), "nothing was unpacked.*empty"},
      {"bench", xz(""), "nothing was unpacked"},
      {"boot", xz(wrap_in_elf(raw_kernel, load_address)), "very entry.*objcopy"},
  };
  for (const auto& [goal, payload, complaint] : cases) {
    const command_result result = make_goal(goal, write_file(scratch("slip"), payload));
    EXPECT_NE(result.status, 0) << goal << ": " << complaint;
    EXPECT_THAT(result.errors, testing::ContainsRegex(complaint));
    EXPECT_EQ(result.output.find("Taloryn"), result.output.rfind("Taloryn")) << "it booted again";
  }
}

TEST(Commands, BootPassesAKernelThatFaultsLaterOn) {
  // b 1f; nop; 1: break
  const std::string stream = xz(words({0x10000001, nop, 0x0000000D}));
  const command_result result = make_goal("boot", write_file(scratch("late"), stream));
  EXPECT_EQ(result.status, 0);
  EXPECT_THAT(result.errors, testing::ContainsRegex("kernel entered.*exception"));
}

}  // namespace
