/* The flat image of a DOS program: loaded at offset 100h of its segment,
   code, data, BSS and stack all in that one 64 KiB segment. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The stack the program needs below the top of the segment: set by the
   build from the deepest measured call chain plus the headroom asked for. */
__stack_top = 0xFFF0;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) }
    __image_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.ctors) *(.dtors) *(.fini_array*) }
}

ASSERT(__bss_end + __stack_need <= __stack_top,
       "the image, its BSS and the stack it needs do not fit in one 64 KiB segment")
