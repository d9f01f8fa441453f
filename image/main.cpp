// wrap-elf LOAD_ADDRESS RAW_IMAGE LOADABLE_FILE

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "image/elf_file.h"

namespace {

int refuse(const char* subject, const char* reason) {
  std::cerr << "wrap-elf: " << subject << ": " << reason << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    return refuse("usage", "wrap-elf LOAD_ADDRESS RAW_IMAGE LOADABLE_FILE");
  }

  uint32_t load_address = 0;
  std::istringstream address(argv[1]);
  if (!(address >> std::hex >> load_address) || !address.eof()) {
    return refuse(argv[1], "not a 32-bit hexadecimal address");
  }

  std::ostringstream image;
  if (!(image << std::ifstream(argv[2], std::ios::binary).rdbuf())) {
    return refuse(argv[2], "cannot be read, or is empty");
  }

  std::ofstream file(argv[3], std::ios::binary);
  file << wrap_in_elf(image.view(), load_address);
  file.close();  // a full disk may only show here
  return file ? 0 : refuse(argv[3], std::strerror(errno));
}
