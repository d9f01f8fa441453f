/*
 * The road from the firmware to the kernel:
 *
 *   firmware    loads the image at load_address and jumps to its first byte
 *   startup     1. puts the processor in a known state
 *               2. finds out where it is running
 *               3. moves the image to link_address, out of the kernel's way
 *               4. makes the moved code visible to instruction fetch
 *               5. clears the variables and sets up the stack
 *   boot_main   unpacks the kernel over the firmware's copy and jumps into it
 *
 * The firmware leaves us kernel mode, working caches, a working serial port,
 * and four words for the kernel in a0 to a3, which `startup` never touches.
 *
 * There is no stack and no variable yet, and this code is not running where it
 * was linked. So up to its last jump it only branches relative to itself, and
 * treats every address from loader.ld as a plain number.
 */

#define CP0_COUNT    $9
#define CP0_COMPARE  $11
#define CP0_STATUS   $12
#define CP0_CAUSE    $13
#define CP0_WATCH_LO $18
#define CP0_WATCH_HI $19

        .equ    status_cu0, 1 << 28             /* coprocessor 0 usable */
        .equ    status_mode, 0x1F               /* KSU, ERL, EXL and IE */
        .equ    Hit_Invalidate_I, 0x10
        .equ    Hit_Writeback_Inv_D, 0x15
        .equ    argument_save_area, 16          /* what an o32 caller owes its callee */

        .globl  cache_line_size                 /* loader.ld aligns the variables to it */
        .equ    cache_line_size, 32

        .set    noreorder                       /* delay slots are ours, and indented */

/*
 * Pushes each line that holds a byte of the range out of the data cache and
 * drops it from the instruction cache. A macro, because `startup` has to keep
 * the registers in which a call would pass the range. Changes t2 and t3.
 */
        .macro  sync_lines start, length
        beqz    \length, .Ldone\@
         addu   $t3, \start, \length
        addiu   $t3, $t3, -1
        li      $t2, -cache_line_size
        and     $t3, $t3, $t2                   /* last line: unlike the end, it cannot wrap */
        and     $t2, \start, $t2                /* first line */
.Lline\@:
        cache   Hit_Writeback_Inv_D, 0($t2)
        cache   Hit_Invalidate_I, 0($t2)
        bne     $t2, $t3, .Lline\@
         addiu  $t2, $t2, cache_line_size
.Ldone\@:
        .endm

        .section .entry, "ax"
        .globl  startup
        .type   startup, @function
startup:
        /* 1. The firmware may have left a watchpoint, an interrupt or an exception
              level behind. The other bits of Status are its business and stay. */
        mtc0    $zero, CP0_WATCH_LO
        mtc0    $zero, CP0_WATCH_HI
        mtc0    $zero, CP0_CAUSE
        mfc0    $t0, CP0_STATUS
        li      $t1, status_cu0 | status_mode
        or      $t0, $t0, $t1
        xori    $t0, $t0, status_mode
        mtc0    $t0, CP0_STATUS
        ehb
        mtc0    $zero, CP0_COUNT
        mtc0    $zero, CP0_COMPARE
        ehb

        /* 2. Nothing can interrupt us now. `bal` tells where the marker really is. */
        la      $t0, marker
        bal     marker
         nop
marker: subu    $t3, $ra, $t0                   /* the displacement */
        beqz    $t3, in_place
         nop

        /* 3. Copy the image and the reserve. The build has made sure that the
              source ends below the destination. */
        la      $t0, link_address
        la      $t1, variables_start
        addu    $t3, $t0, $t3                   /* source */
        move    $t2, $t0                        /* destination */
copy:   lw      $t4, 0($t3)
        addiu   $t2, $t2, 4
        addiu   $t3, $t3, 4
        bne     $t2, $t1, copy
         sw     $t4, -4($t2)

        /* 4. The copy may still sit in the data cache, where instruction fetch does
              not look. It cannot be run until the `sync` has passed. */
        subu    $t1, $t1, $t0
        sync_lines $t0, $t1
        sync

        /* 5. The image is in place, but C++ still needs its variables and a stack. */
in_place:
        la      $t0, variables_start
        la      $t1, variables_end
clear:  addiu   $t0, $t0, 4
        bne     $t0, $t1, clear
         sw     $zero, -4($t0)
        la      $sp, stack_top - argument_save_area

        /* The first absolute jump: it leaves the firmware's copy for good. Its
           hazard barrier keeps instruction fetch from running ahead of step 4. */
        la      $t0, boot_main
        jr.hb   $t0
         nop
        .size   startup, . - startup

/* See startup.h. */
        .section .text.cache_sync_range, "ax"
        .globl  cache_sync_range
        .type   cache_sync_range, @function
cache_sync_range:
        sync_lines $a0, $a1
        jr      $ra
         nop
        .size   cache_sync_range, . - cache_sync_range
