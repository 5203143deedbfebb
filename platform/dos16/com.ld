/* A small-model DOS program of two segments: the code from offset 0 of
   its own segment, then, in the next segment up, the data from offset
   100h (below it the copy of the program segment prefix), its BSS and
   the stack. scripts/dos-exe.py puts the EXE header before the image. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The stack the program needs (__stack_need): set by the build from the
   deepest measured call chain plus the headroom asked for. The data
   segment ends with it: DOS is asked for no more memory than the program
   uses, and what the segment has beyond that is room to grow. */
__psp_copy = 0x100;

SECTIONS
{
    . = 0;
    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    __code_end = .;
    __code_paragraphs = (__code_end + 15) / 16;
    /* The image holds the data segment's first 256 bytes too (zeros in the
       file): the loader's stack lies there until the start-up copies the
       prefix over it. */
    . = __psp_copy;
    .rodata : AT(__code_paragraphs * 16 + __psp_copy) { *(.rodata .rodata.*) }
    /* Each section after it is loaded where it lies from it, never at its
       own offset, which is inside the code. */
    .init_array : AT(LOADADDR(.rodata) + (ADDR(.init_array) - ADDR(.rodata))) {
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    .data : AT(LOADADDR(.rodata) + (ADDR(.data) - ADDR(.rodata))) { *(.data .data.*) }
    __image_end = .;
    /* Buffers the start-up does not clear (UNCLEARED, platform/dos.h):
       each is written before it is read. */
    .uncleared (NOLOAD) : { *(.bss.uncleared) }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }
    /* The stack's top, a few bytes below the end of the data segment so
       that no offset above the top word leaves it. */
    __stack_top = ALIGN(__bss_end + __stack_need, 16);
    __data_paragraphs = __stack_top / 16 + 1;
    /* The memory the program needs: the prefix, the code, the data segment. */
    __memory_kib = (16 + __code_paragraphs + __data_paragraphs + 63) / 64;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.ctors) *(.dtors) *(.fini_array*) }
}

ASSERT(__code_end <= 0x10000, "the code does not fit in one 64 KiB segment")
ASSERT(__stack_top <= 0xFFF0,
       "the data, its BSS and the stack it needs do not fit in one 64 KiB segment")
