// `make` as its users call it, in a copy of the tree that a test may spoil.

#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "image/elf_file.h"
#include "tests/support/shell.h"
#include "tests/support/streams.h"

namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::EndsWith;
using testing::HasSubstr;

// The regex must match the whole text, so an empty complaint fails as well as a second line.
const auto one_line = testing::MatchesRegex("[^\n]*\n");

// Paths only: a file whose contents alone have changed leaves the listing equal.
std::set<fs::path> listing(const std::string& folder) {
  return {fs::recursive_directory_iterator(folder), {}};
}

// The tree is copied once and shared by the whole suite, as is the output folder `o`, so a test
// that edits a source must restore it. The payload is written anew for each test, because member
// initialisers run with each fixture object. The space in the tree's name puts the Makefile's
// quoting to the test.
class Build : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    fs::create_directory(tree());
    output_of(
        {"cp", "-r", "Makefile", "boot", "lzma", "console", "image", "board", "scripts", tree()});
  }

  static std::string tree() {
    return scratch("the tree/");
  }

  static command_result make_image(const std::string& file, const std::string& option = "V=") {
    return run_command(
        make({"-C", tree(), "image", "O=" + scratch("o"), "PAYLOAD=" + file, option}));
  }

  static std::string raw_image_of(const std::string& file) {
    const command_result result = make_image(file);
    EXPECT_EQ(result.status, 0) << result.errors;
    return read_file(scratch("o/loader.bin"));
  }

  // The build's own complaint, without the lines in which make says that it gives up.
  static std::string complaint(const command_result& result) {
    EXPECT_NE(result.status, 0);
    std::string kept;
    std::istringstream lines(result.errors);
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("make: ***")) {
        kept += line + '\n';
      }
    }
    return kept;
  }

  // Builds with one source file changed, and puts it back.
  command_result make_with(const std::string& source, const std::string& from,
                           const std::string& to) const {
    // `from` must occur in the source, and only its first occurrence is replaced. If it is absent,
    // replace() throws before anything is written, and the tree stays as it was.
    const std::string original = read_file(tree() + source);
    write_file(tree() + source,
               std::string(original).replace(original.find(from), from.size(), to));
    command_result result = make_image(payload);
    write_file(tree() + source, original);
    return result;
  }

  // Call this with a finished image in `o`: only then does the files' absence show that the
  // refusal removed them.
  static void expect_refusal(const std::string& file, const std::string& reason) {
    EXPECT_THAT(complaint(make_image(file)), AllOf(HasSubstr(file), HasSubstr(reason), one_line));
    EXPECT_FALSE(fs::exists(scratch("o/loader.bin"))) << file;
    EXPECT_FALSE(fs::exists(scratch("o/loader.elf"))) << file;
  }

  // 13 bytes, the size of an LZMA header and the shortest payload that the build takes. It must be
  // declared before `payload`, whose initialiser uses it.
  const std::string stream = "just a header";
  const std::string payload = write_file(scratch("payload"), stream);
};

TEST_F(Build, WritesCodeThenStringsThenThePayloadAndWrapsThem) {
  const std::string image = raw_image_of(payload);
  EXPECT_THAT(image, EndsWith('\0' + stream));
  size_t first_string = image.size(), string_bytes = 0;
  for (const std::string text :
       {"\nSystem halted!\n", "\n\nTaloryn kernel loader for MIPS based SoC\n",
        "Unpacks and starts the kernel\n", "Incorrect LZMA stream properties!\n",
        "Decompressing kernel... ", "failed, ", "data error!\n", "done!\n",
        "Starting kernel at %08x...\n\n", "fatal error in lp_Print!"}) {
    // One to four zero bytes, so that there is at least a terminator: "done!\n" grows from 6 to 8
    // bytes, "failed, " from 8 to 12.
    const std::string padded = text + std::string(4 - text.size() % 4, '\0');
    // This catches a missing string too, since npos % 4 is 3.
    EXPECT_EQ(image.find(padded) % 4, 0U) << text;
    // The lowest offset and the sum of the sizes together show that the strings lie without gaps
    // between the code and the payload.
    first_string = std::min(first_string, image.find(padded));
    string_bytes += padded.size();
  }
  // One word more: the formatter's end mark, an empty string.
  EXPECT_EQ(image.size() - stream.size(), first_string + string_bytes + 4);
  EXPECT_EQ(read_file(scratch("o/loader.elf")), wrap_in_elf(image, 0x80001000));
}

TEST_F(Build, GivesTheSameBytesAnywhereAndWritesOnlyBelowO) {
  const std::set<fs::path> before = listing(tree());
  raw_image_of(payload);
  // With -C, make takes a relative `O` from the tree, so this is the folder `elsewhere` beside it.
  output_of(make({"-C", tree(), "image", "O=../elsewhere", "PAYLOAD=" + payload}));
  EXPECT_EQ(read_file(scratch("elsewhere/loader.elf")), read_file(scratch("o/loader.elf")));
  EXPECT_EQ(listing(tree()), before);
}

TEST_F(Build, CleanRemovesAllThatTheBuildWroteAndNothingElse) {
  const std::string o = scratch("firmware/");
  // The user's own folders and files, some perhaps named like the build's. The first clean runs
  // before any build and must still succeed.
  for (const char* folder : {"target/linux/init.d", "host", "test", "link"}) {
    fs::create_directories(o + folder);
  }
  for (const char* file : {"target/linux/mine", "test/command", "test/run", "link/mine"}) {
    write_file(o + file, "mine");
  }
  std::set<fs::path> mine = listing(o);
  const auto run = [](const std::string& goal, const std::string& file) {
    return run_command(make({"-C", tree(), goal, "O=./../firmware/", "PAYLOAD=" + file})).status;
  };
  EXPECT_EQ(run("clean", ""), 0);
  EXPECT_EQ(listing(o), mine);

  ASSERT_EQ(run("image", payload), 0);
  ASSERT_EQ(run("boot", ""), 0);
  // A user's file inside a folder that the build made: clean must spare both the file and the
  // folder around it.
  mine.insert({o + "demo", write_file(o + "demo/mine", "mine")});
  EXPECT_EQ(run("clean", ""), 0);
  EXPECT_EQ(listing(o), mine);
}

TEST_F(Build, TouchesNothingWhenThePayloadIsForgotten) {
  raw_image_of(payload);
  const std::set<fs::path> before = listing(scratch("o"));
  for (const char* goal : {"image", "bench"}) {
    EXPECT_THAT(complaint(run_command(make({"-C", tree(), goal, "O=" + scratch("o"), "PAYLOAD="}))),
                AllOf(HasSubstr("No PAYLOAD"), one_line));
    EXPECT_EQ(listing(scratch("o")), before);
  }
}

TEST_F(Build, FollowsThePayloadWhateverItsAgeOrName) {
  // The names hold characters special to the shell or to make. "a b" comes back at the end, when
  // the image holds another payload; as each file is dated a day back, its age alone would never
  // cause a rebuild.
  for (const std::string name : {"a b", "it's \"x\"", "$(error) `false` $x;#%\\*", "a b"}) {
    const std::string bytes = stream + name;
    const std::string file = write_file(scratch(name), bytes);
    fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(24));
    EXPECT_THAT(raw_image_of(file), EndsWith(bytes));
  }
}

TEST_F(Build, RedoesWhatAChangedHeaderTouchesAndOtherwiseNothing) {
  raw_image_of(payload);
  const auto written = fs::last_write_time(scratch("o/loader.elf"));
  raw_image_of(payload);
  EXPECT_EQ(fs::last_write_time(scratch("o/loader.elf")), written);
  // Only a header changes here, so the error appears only if make knows which objects include it.
  EXPECT_THAT(complaint(make_with("lzma/model.h", "#pragma once", "#error seen")),
              HasSubstr("seen"));
}

TEST_F(Build, RefusesABadPayloadInOneLineAndLeavesNoImage) {
  // Root can read any file but a write-only setting of the kernel's.
  const std::string locked = write_file(scratch("locked"), stream);
  fs::permissions(locked, fs::perms::none);
  const std::pair<std::string, std::string> cases[] = {
      {scratch("absent"), "no such file"},
      {tree(), "folder"},
      {geteuid() == 0 ? "/proc/sys/vm/drop_caches" : locked, "cannot be read"},
      {write_file(scratch("short"), stream.substr(1)), "13"},
  };
  for (const auto& [file, reason] : cases) {
    // A good image first, so that each refusal has something to remove.
    raw_image_of(payload);
    expect_refusal(file, reason);
  }
}

TEST_F(Build, TakesAnImageUpToTheLimitAndNoByteMore) {
  constexpr size_t limit = 0x01F7F000;
  // All but the payload has a fixed size, so the limit less that part is the largest payload. One
  // byte more must be refused.
  const size_t largest = limit - (raw_image_of(payload).size() - stream.size());
  fs::resize_file(payload, largest);
  EXPECT_EQ(raw_image_of(payload).size(), limit);
  fs::resize_file(payload, largest + 1);
  expect_refusal(payload, "0x01F7F000");
}

TEST_F(Build, NamesThePackageOfAMissingCompiler) {
  // Variables on the command line override the Makefile's, so the absent prefix also passes for
  // Debian's own, the one case in which a package can be named.
  const command_result result =
      run_command(make({"-C", tree(), "image", "PAYLOAD=" + payload, "debian_prefix=absent-",
                        "CROSS_COMPILE=absent-"}));
  EXPECT_EQ(complaint(result), "absent-g++ not found: install the package g++-mipsel-linux-gnu\n");
}

TEST_F(Build, InstallsNothingForAPrefixThatDoesNotWork) {
  // The second prefix starts with a command that exists, so looking up its first word is not
  // enough. The empty output shows that no installation was announced.
  for (const std::string prefix : {"absent-", "env absent-"}) {
    const command_result result =
        run_command(make({"-C", tree(), "boot", "CROSS_COMPILE=" + prefix}));
    EXPECT_THAT(complaint(result), AllOf(HasSubstr("CROSS_COMPILE"), one_line));
    EXPECT_EQ(result.output, "");
  }
}

TEST_F(Build, FailsToLinkABrokenLayout) {
  const std::string lc = "uint32_t lzma_lc;";
  // Each edit breaks one rule of the layout: `startup` comes first, there is no initialised data,
  // and there are just eight variables in a fixed order. The boot tests read those by position.
  const std::array<std::string, 4> cases[] = {
      {"boot/startup.S", "startup:", "nop\nstartup:", "first byte"},
      {"lzma/header.cpp", lc, lc + "int ninth = 1;", "initialised data"},
      {"lzma/header.cpp", lc, lc + "int ninth;", "but its eight"},
      {"boot/loader.ld", "*(.bss.lzma_lc)", "*(.bss.lzma_lp) *(.bss.lzma_lc)", "in their order"},
  };
  for (const auto& [source, from, to, reason] : cases) {
    EXPECT_THAT(complaint(make_with(source, from, to)), HasSubstr(reason));
  }
}

// The script gets a PATH of its own, with stand-ins that only say how they were called.
command_result install_with(const std::vector<std::pair<std::string, std::string>>& commands,
                            const std::string& prefix = "mips-") {
  const std::string path = scratch("path/");
  // Commands left from an earlier call would count as installed.
  fs::remove_all(path);
  fs::create_directory(path);
  for (const auto& [name, says] : commands) {
    fs::permissions(write_file(path + name, "#!/bin/sh\necho " + says), fs::perms::owner_all);
  }
  return run_command({"env", "PATH=" + path, "HOSTCXX=g++", "CROSS_COMPILE=" + prefix,
                      "scripts/install-packages", "g++", "g++-mipsel-linux-gnu", "xz-utils"});
}

TEST(InstallPackages, AnnouncesAndInstallsJustWhatIsMissing) {
  // The user id 1000 is not root's, so the script has to go through sudo. In the patterns below,
  // "g.." stands for "g++", as a plus is an operator there.
  const command_result result =
      install_with({{"g++", ""}, {"apt-get", ""}, {"id", "1000"}, {"sudo", "sudo $*"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_THAT(result.output, testing::MatchesRegex("Installing.*: g..-mipsel-linux-gnu xz-utils\n"
                                                   "sudo apt-get .*update\n"
                                                   "sudo .*apt-get .*install --[-a-z]* "
                                                   "g..-mipsel-linux-gnu xz-utils\n"));
}

TEST(InstallPackages, ElsewhereListsWhatIsMissingAndStops) {
  const command_result result = install_with({{"g++", ""}, {"mips-g++", ""}});
  EXPECT_NE(result.status, 0);
  EXPECT_THAT(result.errors, EndsWith(": xz-utils\n"));
  EXPECT_EQ(install_with({{"g++", ""}, {"mips-g++", ""}, {"xz", ""}}).status, 0);
  EXPECT_EQ(install_with({{"g++", ""}, {"ccache", ""}, {"xz", ""}}, "ccache mips-").status, 0);
}

}  // namespace
