// Where startup.S and the C++ of the boot meet.
#pragma once

#include <stdint.h>

extern "C" {

// Runs one boot, from the banner to the kernel. `startup` jumps here with the variables cleared,
// the stack set up and the firmware's four argument words untouched.
[[noreturn]] void boot_main(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3);

// Makes freshly written code fit to run: writes back each data cache line that holds a byte of the
// range, and invalidates it in both caches. Issues no `sync`.
void cache_sync_range(const void* start, uint32_t length);
}
