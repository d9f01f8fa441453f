/* The demo kernel as one raw piece, entry first. The build gives its address. */

OUTPUT_ARCH(mips)
ENTRY(demo_entry)

SECTIONS
{
  .text : { *(.entry) *(.text .text.* .rodata .rodata.*) }
  /DISCARD/ : { *(.MIPS.abiflags .reginfo) }
}
