// The loadable file, in file order:
//
//   ELF header | program header | zeros | image | .symtab | .strtab | .shstrtab | section headers
//
// The image starts on the first page boundary, and the two tables of words on a word boundary.
// Fields are written byte by byte, so the host's own byte order plays no part.

#include "image/elf_file.h"

#include <elf.h>

#include <initializer_list>

namespace {

using namespace std::string_view_literals;

constexpr uint32_t page_size = 0x1000;
constexpr uint32_t word_size = 4;
constexpr uint32_t image_offset = page_size;

enum section_index : uint16_t { no_section, text, symtab, strtab, shstrtab, section_count };
constexpr uint32_t local_symbol_count = 2;

constexpr auto section_names = "\0.symtab\0.strtab\0.shstrtab\0.text\0"sv;
constexpr auto symbol_names =
    "\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0_binary_loader_bin_end\0"sv;

uint32_t name_offset(std::string_view table, const std::string& name) {
  return static_cast<uint32_t>(table.find('\0' + name + '\0') + 1);
}

uint32_t size_of(std::string_view bytes) {
  return static_cast<uint32_t>(bytes.size());
}

template <typename Field>
void put(std::string& file, std::initializer_list<Field> fields) {
  for (const Field field : fields) {
    for (size_t byte = 0; byte < sizeof field; ++byte) {
      file += static_cast<char>(field >> (8 * byte));
    }
  }
}

// Where some bytes lie in the file.
struct extent {
  uint32_t offset, size;
};

extent append(std::string& file, std::string_view bytes, uint32_t alignment) {
  file.resize((file.size() + alignment - 1) / alignment * alignment);
  const extent where{size_of(file), size_of(bytes)};
  file += bytes;
  return where;
}

std::string elf_header(uint32_t entry, uint32_t section_table_offset) {
  std::string header = ELFMAG;
  put<uint8_t>(header, {ELFCLASS32, ELFDATA2LSB, EV_CURRENT, ELFOSABI_SYSV});
  header.resize(EI_NIDENT);
  put<uint16_t>(header, {ET_EXEC, EM_MIPS});
  put<uint32_t>(header, {EV_CURRENT, entry, /*e_phoff=*/sizeof(Elf32_Ehdr), section_table_offset,
                         /*e_flags=*/0});
  put<uint16_t>(header, {sizeof(Elf32_Ehdr), sizeof(Elf32_Phdr), /*e_phnum=*/1, sizeof(Elf32_Shdr),
                         section_count, shstrtab});
  return header;
}

// As large in memory as in the file: the loader clears its own variables.
std::string program_header(uint32_t address, uint32_t size) {
  std::string header;
  put<uint32_t>(header, {PT_LOAD, image_offset, /*p_vaddr=*/address, /*p_paddr=*/address,
                         /*p_filesz=*/size, /*p_memsz=*/size, PF_R | PF_X, page_size});
  return header;
}

std::string symbol(uint32_t name, uint32_t value, uint8_t info, uint16_t section) {
  std::string entry;
  put<uint32_t>(entry, {name, value, /*st_size=*/0});
  put<uint8_t>(entry, {info, STV_DEFAULT});
  put<uint16_t>(entry, {section});
  return entry;
}

std::string global_symbol(const std::string& name, uint32_t value, uint16_t section) {
  return symbol(name_offset(symbol_names, name), value, ELF32_ST_INFO(STB_GLOBAL, STT_NOTYPE),
                section);
}

std::string symbol_table(uint32_t address, uint32_t size) {
  return symbol(0, 0, ELF32_ST_INFO(STB_LOCAL, STT_NOTYPE), no_section) +
         symbol(0, address, ELF32_ST_INFO(STB_LOCAL, STT_SECTION), text) +
         global_symbol("startup", address, text) +
         global_symbol("_binary_loader_bin_size", size, SHN_ABS) +
         global_symbol("_binary_loader_bin_start", address, text) +
         global_symbol("_binary_loader_bin_end", address + size, text);
}

struct section {
  const char* name;
  uint32_t type;
  extent contents;
  uint32_t flags = 0, address = 0, link = 0, info = 0, alignment = 1, entry_size = 0;
};

std::string section_table(std::initializer_list<section> sections) {
  std::string table(sizeof(Elf32_Shdr), '\0');  // no_section
  for (const section& s : sections) {
    put<uint32_t>(
        table, {name_offset(section_names, s.name), s.type, s.flags, s.address, s.contents.offset,
                s.contents.size, s.link, s.info, s.alignment, s.entry_size});
  }
  return table;
}

}  // namespace

std::string wrap_in_elf(std::string_view image, uint32_t load_address) {
  std::string file(image_offset, '\0');  // the headers go here once the offsets are known
  const std::string sections = section_table({
      {.name = ".text",
       .type = SHT_PROGBITS,
       .contents = append(file, image, page_size),
       .flags = SHF_ALLOC | SHF_EXECINSTR,
       .address = load_address},
      {.name = ".symtab",
       .type = SHT_SYMTAB,
       .contents = append(file, symbol_table(load_address, size_of(image)), word_size),
       .link = strtab,
       .info = local_symbol_count,
       .alignment = word_size,
       .entry_size = sizeof(Elf32_Sym)},
      {.name = ".strtab", .type = SHT_STRTAB, .contents = append(file, symbol_names, 1)},
      {.name = ".shstrtab", .type = SHT_STRTAB, .contents = append(file, section_names, 1)},
  });
  const std::string headers = elf_header(load_address, append(file, sections, word_size).offset) +
                              program_header(load_address, size_of(image));
  file.replace(0, headers.size(), headers);
  return file;
}
