/*
 * The loader's memory layout. Nothing is placed or sized at run time: every
 * address that the code uses is one of the symbols below.
 *
 *   load_address  +---------------------+  The firmware puts the image here;
 *                 | kernel load area    |  later the kernel is unpacked over it.
 *   link_address  +---------------------+  `startup` moves the image here.
 *                 | code, startup first |  \
 *                 | strings             |   > the raw image, without gaps
 *                 | payload stream      |  /
 *   payload_end   +---------------------+  From here on nothing is loaded, and
 *                 | reserve             |  memory holds whatever it held before.
 *                 | zeroed variables    |  Usable once `startup` has cleared them.
 *                 | stack               |  Usable once `startup` has set sp.
 *   stack_top     +---------------------+
 *                 | probabilities       |  Set by the decoder; the stream's header
 *                 :                     :  says how many there are.
 *
 * All of these are run addresses. Until `startup` has moved the image, nothing
 * of it may be expected at the address that the linker gave it.
 */

OUTPUT_ARCH(mips)
ENTRY(startup)

load_address = 0x80001000;
link_address = 0x82000000;
reserve_size = 0x80000;
stack_size   = 0x2000;

/* The kernel may grow up to the loader that is unpacking it. */
kernel_area_start = load_address;
kernel_area_end   = link_address;

/* `startup` copies the image and the reserve upward, so at the load address
   both must end below the link address. */
image_size_limit = link_address - load_address - reserve_size;

SECTIONS
{
  .image link_address : SUBALIGN(4)
  {
    *(.entry)
    *(.text .text.*)
    *(.rodata .rodata.*)
    . = ALIGN(4);
    payload_start = .;
    *(.payload)
    payload_end = .;
  }
  image_size = SIZEOF(.image);

  .variables ALIGN(payload_end + reserve_size, cache_line_size) (NOLOAD) :
  {
    variables_start = .;
    *(.bss.payload_remaining)
    *(.bss.payload_cursor)
    *(.bss.lzma_lc)
    *(.bss.lzma_lp)
    *(.bss.lzma_pb)
    *(.bss.lzma_probs)
    *(.bss.unpacked_size)
    *(.bss.kernel_load_address)
    variables_end = .;
  }

  stack_top = variables_end + stack_size;
  probability_workspace = stack_top;

  /* Nothing would load, clear or construct these: they must stay empty. */
  .initialised : { *(.data .data.* .sdata .sdata.* .init_array .init_array.* .ctors) }
  .unlisted : { *(.bss .bss.* .sbss .sbss.* .scommon COMMON) }
  .dynamic_linking : { *(.rel.dyn .got) }

  /* Notes for tools. Any section that is not named above fails the link. */
  /DISCARD/ : { *(.MIPS.abiflags .reginfo .pdr .mdebug.* .gnu.attributes .comment .note.*) }
}

ASSERT(startup == link_address, "startup must be the image's first byte")
ASSERT(image_size <= image_size_limit, "the image and its reserve overlap their own copy")
ASSERT(SIZEOF(.initialised) == 0, "the loader can have no initialised data")
ASSERT(SIZEOF(.dynamic_linking) == 0, "the loader can have no position-independent code")
ASSERT(SIZEOF(.unlisted) == 0, "the loader can have no static variable but its eight")
ASSERT(payload_remaining   == variables_start + 0 * 4 &&
       payload_cursor      == variables_start + 1 * 4 &&
       lzma_lc             == variables_start + 2 * 4 &&
       lzma_lp             == variables_start + 3 * 4 &&
       lzma_pb             == variables_start + 4 * 4 &&
       lzma_probs          == variables_start + 5 * 4 &&
       unpacked_size       == variables_start + 6 * 4 &&
       kernel_load_address == variables_start + 7 * 4 &&
       variables_end       == variables_start + 8 * 4,
       "the eight variables must be one word each, in their order")
