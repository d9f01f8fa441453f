// The boot sequence: banner, header, unpacking, caches, hand-off.

#include "boot/startup.h"
#include "console/print.h"
#include "lzma/decoder.h"
#include "lzma/header.h"

extern "C" uint8_t kernel_area_start[];  // from loader.ld

// Where the kernel is unpacked, synchronised and entered.
uint8_t* kernel_load_address;

namespace {

// The firmware's words for the kernel. They mean nothing to the loader.
struct boot_arguments {
  uint32_t a0, a1, a2, a3;
};

// Interrupts are off, so only a reset leaves the loop.
[[noreturn, gnu::noinline]] void boot_halt() {
  console_printf("\nSystem halted!\n");
  for (;;) {
    asm volatile("");  // C++ may drop a loop that does nothing
  }
}

// A jump and not a call, which C++ cannot promise. Its hazard barrier keeps instruction fetch from
// running ahead of the cache operations.
[[noreturn]] void enter_kernel(const volatile boot_arguments& arguments) {
  register uint32_t a0 asm("$4") = arguments.a0;
  register uint32_t a1 asm("$5") = arguments.a1;
  register uint32_t a2 asm("$6") = arguments.a2;
  register uint32_t a3 asm("$7") = arguments.a3;
  asm volatile("jr.hb %0"
               :
               : "r"(kernel_load_address), "r"(a0), "r"(a1), "r"(a2), "r"(a3)
               : "memory");
  __builtin_unreachable();
}

}  // namespace

void boot_main(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) {
  // Volatile, so that they wait in this frame and not in registers that every callee passes on.
  const volatile boot_arguments arguments{a0, a1, a2, a3};

  console_printf("\n\nTaloryn kernel loader for MIPS based SoC\n");
  console_printf("Unpacks and starts the kernel\n");
  kernel_load_address = kernel_area_start;

  if (lzma_parse_header() != lzma_ok) {
    console_printf("Incorrect LZMA stream properties!\n");
    boot_halt();
  }

  console_printf("Decompressing kernel... ");
  if (lzma_decode_image(kernel_load_address) != lzma_ok) {
    console_printf("failed, ");
    console_printf("data error!\n");
    boot_halt();
  }
  console_printf("done!\n");

  // The decoder gives no byte count, so cover all that it may have written.
  cache_sync_range(kernel_load_address, lzma_output_limit(kernel_load_address));

  console_printf("Starting kernel at %08x...\n\n", reinterpret_cast<uint32_t>(kernel_load_address));
  enter_kernel(arguments);
}
