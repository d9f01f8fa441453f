/*
 * Checks wrap_in_elf() in two ways: byte for byte against a file that expected_file() puts
 * together from literal numbers, and through readelf, an outside judge of whether the headers fit
 * each other. The first takes four small images, one for each remainder modulo 4, and the second a
 * single image of some megabytes.
 */
#include "image/elf_file.h"

#include <gmock/gmock.h>

#include <algorithm>

#include "tests/support/shell.h"
#include "tests/support/streams.h"

namespace {

using namespace std::string_literals;

// The whole file, spelt out in numbers. Two half-words, or a symbol's last three fields, are given
// as one word.
std::string expected_file(const std::string& image) {
  const auto size = static_cast<uint32_t>(image.size());
  // The symbol table starts at the next multiple of 4 behind the image: 100 bytes end at 0x1064
  // and need no padding, 101 end at 0x1065 and push it to 0x1068.
  const uint32_t symbols = (0x1000 + size + 3) / 4 * 4;
  // 0x34 bytes of ELF header, 0x20 of program header and 0xFAC zeros add up to 0x1000, the image's
  // offset.
  std::string file = "\177ELF\1\1\1"s + std::string(9, '\0') +
                     words({0x0008'0002, 1, 0x80001000, 0x34, symbols + 0xD4, 0, 0x0020'0034,
                            0x0028'0001, 0x0004'0005}) +
                     words({1, 0x1000, 0x80001000, 0x80001000, size, size, 5, 0x1000}) +
                     std::string(0xFAC, '\0') + image;
  file.resize(symbols);
  file += words({0, 0, 0, 0});
  file += words({0, 0x80001000, 0, 0x0001'00'03});
  file += words({0x01, 0x80001000, 0, 0x0001'00'10});
  file += words({0x09, size, 0, 0xFFF1'00'10});
  file += words({0x21, 0x80001000, 0, 0x0001'00'10});
  file += words({0x3A, 0x80001000 + size, 0, 0x0001'00'10});
  // The three tables take 0x60 + 0x51 + 0x21 = 0xD2 bytes. The last two NULs pad that to 0xD4,
  // where the section headers start.
  file += "\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0"s;
  file += "_binary_loader_bin_end\0\0.symtab\0.strtab\0.shstrtab\0.text\0\0\0"s;
  file += std::string(40, '\0');
  file += words({0x1B, 1, 6, 0x80001000, 0x1000, size, 0, 0, 1, 0});
  file += words({0x01, 2, 0, 0, symbols, 0x60, 3, 2, 4, 16});
  file += words({0x09, 3, 0, 0, symbols + 0x60, 0x51, 0, 0, 1, 0});
  file += words({0x11, 3, 0, 0, symbols + 0xB1, 0x21, 0, 0, 1, 0});
  return file;
}

TEST(ElfFile, IsExactForEveryImageSizeModuloFour) {
  for (size_t size = 100; size < 104; ++size) {
    const std::string image = sample_bytes(size);
    EXPECT_EQ(wrap_in_elf(image, 0x80001000), expected_file(image)) << size;
  }
}

TEST(ElfFile, ReadelfReadsItWithoutComplaint) {
  const std::string file = wrap_in_elf(std::string(0x36070A, 'x'), 0x80001000);
  // The image ends at 0x36170A, padded to 0x36170C; 0xD4 bytes of tables and five section headers
  // of 40 bytes make 0x3618A8.
  EXPECT_EQ(file.size(), 0x3618A8U);

  // output_of() throws if readelf writes anything to its error output, so a mere warning fails the
  // test too.
  std::string listing =
      output_of({"env", "LC_ALL=C", "readelf", "-aW", write_file(scratch("wrapped.elf"), file)});
  const auto both_spaces = [](char a, char b) { return a == ' ' && b == ' '; };
  listing.erase(std::unique(listing.begin(), listing.end(), both_spaces), listing.end());
  for (const char* expected : {
           "Type: EXEC",
           "Machine: MIPS",
           "Entry point address: 0x80001000",
           "LOAD 0x001000 0x80001000 0x80001000 0x36070a 0x36070a R E 0x1000",
           ".text PROGBITS 80001000 001000 36070a 00 AX",
           "80001000 0 NOTYPE GLOBAL DEFAULT 1 startup",
           "0036070a 0 NOTYPE GLOBAL DEFAULT ABS _binary_loader_bin_size",
           "8036170a 0 NOTYPE GLOBAL DEFAULT 1 _binary_loader_bin_end",
       }) {
    EXPECT_THAT(listing, testing::HasSubstr(expected));
  }
}

}  // namespace
