/*
 * Takes the one loadable segment out of an ELF file, and builds the memory that a loader finds
 * when it starts. `read_loadable_file` throws through `require` at the first condition that does
 * not hold. `prepare_memory` checks nothing itself and relies on the limits tested there when it
 * copies the image in.
 */
#include "board/firmware.h"

#include <elf.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace board {
namespace {

static_assert(std::endian::native == std::endian::little, "the board's words are used as they lie");

void require(bool condition, const std::string& path, const char* reason) {
  if (!condition) {
    throw std::runtime_error(path + ": not a loadable image: " + reason);
  }
}

// In 64 bits, so that two 32-bit fields from a file cannot wrap: 0xFFFFFFF0 + 0x20 stays above any
// end.
bool fits(uint64_t start, uint64_t size, uint64_t end) {
  return start + size <= end;
}

template <typename Header>
Header read_header(std::string_view file, uint32_t offset, const std::string& path) {
  Header header{};
  require(fits(offset, sizeof header, file.size()), path, "it ends inside a header");
  // Copied, because the offset comes from the file and need not be aligned.
  std::memcpy(&header, file.data() + offset, sizeof header);
  return header;
}

void place_command_line(std::string& memory) {
  uint32_t slot = command_line_address;
  // The strings follow the table of their addresses. With two words the table is at 0x87FFF000 and
  // the first string at 0x87FFF008; its 19 characters and NUL put the second at 0x87FFF01C.
  uint32_t text = slot + sizeof text * command_line.size();
  for (const std::string_view word : command_line) {
    std::memcpy(&memory[physical(slot)], &text, sizeof text);
    slot += sizeof text;
    text += static_cast<uint32_t>(word.copy(&memory[physical(text)], word.size()));
    memory[physical(text++)] = '\0';
  }
}

}  // namespace

loadable_image read_loadable_file(const std::string& path) {
  std::ostringstream contents;
  contents << std::ifstream(path, std::ios::binary).rdbuf();
  const std::string_view file = contents.view();
  require(!file.empty(), path, "it cannot be read, or is empty");
  require(file.starts_with(ELFMAG), path, "it is no ELF file");

  const auto elf = read_header<Elf32_Ehdr>(file, 0, path);
  require(elf.e_ident[EI_CLASS] == ELFCLASS32 && elf.e_ident[EI_DATA] == ELFDATA2LSB &&
              elf.e_machine == EM_MIPS && elf.e_type == ET_EXEC,
          path, "it is no 32-bit little-endian MIPS executable");

  const auto segment = read_header<Elf32_Phdr>(file, elf.e_phoff, path);
  require(elf.e_phnum == 1 && segment.p_type == PT_LOAD, path,
          "it must have one segment, a loadable one");
  require(fits(segment.p_offset, segment.p_filesz, file.size()), path,
          "it ends inside its segment");
  require(segment.p_paddr >= kseg0 && fits(segment.p_paddr, segment.p_filesz, command_line_address),
          path, "its segment lies outside the board's memory");
  // An entry below the segment wraps to a huge number, so one comparison covers both ends. It also
  // refuses an empty segment.
  require(elf.e_entry - segment.p_paddr < segment.p_filesz, path,
          "its entry point lies outside its segment");

  return {segment.p_paddr, elf.e_entry,
          std::string(file.substr(segment.p_offset, segment.p_filesz))};
}

std::string prepare_memory(const loadable_image& image) {
  std::string memory(memory_size, stale_byte);
  memory.replace(physical(image.address), image.bytes.size(), image.bytes);
  place_command_line(memory);
  return memory;
}

}  // namespace board
