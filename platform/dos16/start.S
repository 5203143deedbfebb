// Start-up of both DOS programs, the INT 21h call, the interrupt handlers'
// entries and the memory functions the compiler may call.
//
// The program is a small-model EXE of two segments: the code in one (CS,
// from offset 0), the data in the next one up (DS = ES = SS): a copy of
// the program segment prefix at 0 to FFh, the constant and initialised
// data from 100h, then the BSS, then the stack, as large as the build
// measured it with its headroom (__stack_top, platform/dos16/com.ld). The C++
// code is 32-bit code in real mode: it addresses memory through 32-bit
// registers, so every data address must stay below 10000h and the high
// word of ESP is zero. The loader starts the program with DS = ES = the
// program segment prefix and SS:SP at the top of the first 256 bytes of
// the data segment (scripts/dos-exe.py writes the header).

        .code16
        .section .text.start, "ax"
        .globl  _start
_start:
        cld
        // A 386 or later: an 8086 keeps FLAGS bits 12-15 set, a 286 in real
        // mode keeps them clear. Only 8086 instructions come before this.
        pushf
        pop     %ax
        mov     %ax, %cx
        and     $0x0FFF, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xF000, %ax
        cmp     $0xF000, %ax
        je      .Lno386
        mov     %cx, %ax
        or      $0xF000, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        test    $0xF000, %ax
        jz      .Lno386
        push    %cx
        popf
        // The data segment follows the code; the interrupt entries find it
        // in the code segment.
        mov     %cs, %ax
        add     $__code_paragraphs, %ax
        mov     %ax, %cs:DataSegment
        // The data segment must be ours, up to the stack's top: the word
        // at PSP:2 is the first segment after the memory DOS gave the
        // program.
        mov     0x02, %bx
        sub     %ax, %bx
        jb      .Lnomemory
        cmp     $__data_paragraphs, %bx
        jb      .Lnomemory
        // The parts of the program segment prefix the program reads,
        // copied to the same offsets at the start of the data segment,
        // where they are read as in a program of one segment: the
        // environment's segment (word 2Ch) and the command tail (its
        // length byte at 80h and its text), the tail in just as many
        // double words as hold it, never past the copy's 256 bytes.
        mov     %ax, %es
        mov     $0x2C, %si
        mov     %si, %di
        movsw
        mov     $0x80, %si
        mov     %si, %di
        xor     %cx, %cx
        mov     (%si), %cl
        add     $4, %cx
        shr     $2, %cx
        cmp     $32, %cx
        jbe     .Ltailsize
        mov     $32, %cx
.Ltailsize:
        rep movsl
        mov     %ax, %ds
        // The stack above the BSS, with the room the build measured.
        cli
        mov     %ax, %ss
        movl    $__stack_top, %esp
        sti
        // Zero the BSS, four bytes at a time and then the rest.
        xor     %eax, %eax
        mov     $__bss_start, %di
        mov     $__bss_end, %cx
        sub     %di, %cx
        mov     %cx, %dx
        shr     $2, %cx
        rep stosl
        mov     %dx, %cx
        and     $3, %cx
        rep stosb
        // Constructors, if any.
        mov     $__init_array_start, %si
.Linit:
        cmp     $__init_array_end, %si
        jae     .Linitdone
        push    %si
        movl    (%si), %eax
        calll   *%eax
        pop     %si
        add     $4, %si
        jmp     .Linit
.Linitdone:
        calll   DosStart
        // DosStart does not return; should it, the run ends here.
        mov     $0x4C00, %ax
        int     $0x21

.Lno386:
        push    %cs
        pop     %ds
        mov     $.Lmsg386, %dx
        mov     $0x09, %ah
        int     $0x21
        jmp     .Lrefused
.Lnomemory:
        // "... needs N KiB.": the code, the data segment and the prefix.
        push    %cs
        pop     %ds
        mov     $.Lmsgmemory, %dx
        mov     $0x09, %ah
        int     $0x21
        mov     $__memory_kib, %ax
        xor     %cx, %cx
        mov     $10, %bx
.Ldigit:
        xor     %dx, %dx
        div     %bx
        push    %dx
        inc     %cx
        test    %ax, %ax
        jnz     .Ldigit
.Lput:
        pop     %dx
        add     $'0', %dl
        mov     $0x02, %ah
        int     $0x21
        loop    .Lput
        mov     $.Lmsgkib, %dx
        mov     $0x09, %ah
        int     $0x21
.Lrefused:
        mov     $0x4C01, %ax
        int     $0x21

.Lmsg386:
        .ascii  "This program needs a 386 or later.\r\n$"
.Lmsgmemory:
        .ascii  "Not enough memory: this program needs $"
.Lmsgkib:
        .ascii  " KiB.\r\n$"

// The data segment, for the interrupt entries (set at the start).
        .globl  DataSegment
DataSegment:
        .word   0

// The functions here are called as the C++ code calls its own (the build's
// -mregparm=3): the first three arguments in EAX, EDX and ECX, the rest
// in 32-bit stack slots; EAX, ECX and EDX are the caller's to lose.

// void DosCall(DosRegs* r)
        .text
        .globl  DosCall
DosCall:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        push    %ds
        push    %es
        movl    %eax, %ebp
        movw    0(%ebp), %ax
        movw    2(%ebp), %bx
        movw    4(%ebp), %cx
        movw    6(%ebp), %dx
        movw    8(%ebp), %si
        movw    10(%ebp), %di
        movw    $0, g_criticalError
        pushl   %ebp
        int     $0x21
        popl    %ebp
        movw    %ax, 0(%ebp)
        movw    %bx, 2(%ebp)
        movw    %cx, 4(%ebp)
        movw    %dx, 6(%ebp)
        movw    %si, 8(%ebp)
        movw    %di, 10(%ebp)
        pushf
        pop     %ax
        movw    %ax, 12(%ebp)
        pop     %es
        pop     %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

// INT 24h, a critical error (drive not ready, no disk, write-protected
// disk): answer Fail, so the call that met it returns its error and DOS
// never asks "Abort, Retry, Fail?".
// Where DOS does not allow Fail for the error, Ignore is taken if it is
// allowed; Abort, the last choice, would end the program behind its back.
// The cause it was called for is kept (g_criticalError: the driver's
// code in DI's low byte plus 19, the DOS error of that cause) for the
// report of the call that then fails; every DOS call clears it first.
        .globl  CriticalErrorEntry
CriticalErrorEntry:
        push    %ax
        push    %ds
        mov     %cs:DataSegment, %ds
        mov     %di, %ax
        mov     $0, %ah
        add     $19, %ax
        mov     %ax, g_criticalError
        pop     %ds
        pop     %ax
        mov     $3, %al
        test    $0x08, %ah
        jnz     .Lanswer
        test    $0x20, %ah
        jz      .Lanswer
        mov     $0, %al
.Lanswer:
        iret

// INT 23h, Ctrl-C or Ctrl-Break: DOS calls it from inside one of the
// program's own DOS calls, so DOS may be called again; the segment
// registers are made the program's data segment. The C++ handler ends the program.
        .globl  BreakEntry
BreakEntry:
        cli
        mov     %cs:DataSegment, %ax
        mov     %ax, %ds
        mov     %ax, %es
        mov     %ax, %ss
        movzwl  %sp, %esp
        andl    $0xFFFFFFFC, %esp
        sti
        cld
        calll   OnDosBreak
        iret

// INT 1Bh, the BIOS's Ctrl-Break: only noted here; the program acts on it
// at its next screen write or key (BreakPending). Some emulators never
// turn Ctrl-Break into INT 23h, so the program does not rely on DOS for
// it. Put back before the program ends (DOS does not restore this vector).
        .globl  BreakKeyEntry
BreakKeyEntry:
        push    %ds
        mov     %cs:DataSegment, %ds
        movb    $1, g_breakKey
        pop     %ds
        iret

// bool TakeBreakKeys() (dos16.h). The BIOS keyboard buffer, in segment
// 40h: a ring of key words from the offset at 80h to the one at 82h (1Eh
// to 3Eh where those are not set), read at the head (1Ah) and filled at
// the tail (1Ch). Each key is moved down over the breaks taken out: a
// Ctrl-C (character 3) and the key of code 0 that a Ctrl-Break leaves.
// Then the BIOS's break flag, bit 7 of the byte at 71h, is cleared.
        .globl  TakeBreakKeys
TakeBreakKeys:
        push    %ds
        pushl   %esi
        pushl   %edi
        pushl   %ebx
        mov     $0x40, %ax
        mov     %ax, %ds
        cli
        mov     0x80, %cx
        mov     0x82, %dx
        cmp     %cx, %dx
        ja      .Lring
        mov     $0x1E, %cx
        mov     $0x3E, %dx
.Lring:
        mov     0x1A, %si
        mov     %si, %di
        xor     %bl, %bl
.Lnextkey:
        cmp     0x1C, %si
        je      .Lkeysdone
        mov     (%si), %ax
        add     $2, %si
        cmp     %dx, %si
        jb      .Lread
        mov     %cx, %si
.Lread:
        cmp     $3, %al
        je      .Lbreak
        test    %ax, %ax
        jz      .Lbreak
        mov     %ax, (%di)
        add     $2, %di
        cmp     %dx, %di
        jb      .Lnextkey
        mov     %cx, %di
        jmp     .Lnextkey
.Lbreak:
        mov     $1, %bl
        jmp     .Lnextkey
.Lkeysdone:
        mov     %di, 0x1C
        andb    $0x7F, 0x71
        sti
        movzbl  %bl, %eax
        popl    %ebx
        popl    %edi
        popl    %esi
        pop     %ds
        retl

// The memory functions, for copies the compiler turns into calls and the
// bulk operations of the string type: four bytes at a time, then the rest.
// void* memcpy(void* d, const void* s, size_t n)
        .globl  memcpy
memcpy:
        pushl   %esi
        pushl   %edi
        movl    %eax, %edi
        movl    %edx, %esi
        movl    %ecx, %edx
        shrl    $2, %ecx
        rep movsl
        movl    %edx, %ecx
        andl    $3, %ecx
        rep movsb
        popl    %edi
        popl    %esi
        retl

// void* memmove(void* d, const void* s, size_t n)
// A destination at or below the source is a forward copy, memcpy's.
        .globl  memmove
memmove:
        cmpl    %edx, %eax
        jbe     memcpy
        // The destination lies above the source: copy from the end down.
        pushl   %esi
        pushl   %edi
        leal    -1(%eax,%ecx), %edi
        leal    -1(%edx,%ecx), %esi
        std
        rep movsb
        cld
        popl    %edi
        popl    %esi
        retl

// void* memset(void* d, int c, size_t n)
        .globl  memset
memset:
        pushl   %edi
        pushl   %eax
        movl    %eax, %edi
        movzbl  %dl, %eax
        imull   $0x01010101, %eax, %eax
        movl    %ecx, %edx
        shrl    $2, %ecx
        rep stosl
        movl    %edx, %ecx
        andl    $3, %ecx
        rep stosb
        popl    %eax
        popl    %edi
        retl

// int memcmp(const void* a, const void* b, size_t n)
        .globl  memcmp
memcmp:
        pushl   %esi
        pushl   %edi
        movl    %eax, %esi
        movl    %edx, %edi
        xorl    %eax, %eax
        jcxz    .Lequal
        repe cmpsb
        je      .Lequal
        movzbl  -1(%si), %eax
        movzbl  %es:-1(%di), %edx
        subl    %edx, %eax
.Lequal:
        popl    %edi
        popl    %esi
        retl
        .section .note.GNU-stack,"",@progbits
