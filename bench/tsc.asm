; TSC.COM: the time stamp counter to COM1, on a line of 16 hex digits, for
; bench/freedos.sh to time the runs between two of its lines: under QEMU's
; -icount the counter follows the guest's virtual clock (one nanosecond an
; instruction at shift=0), so the figures do not depend on the host.
        org 100h
        cpu 586
        mov al, 13                  ; on a line of its own
        call send
        mov al, 10
        call send
        rdtsc
        push eax
        mov eax, edx
        call hex
        pop eax
        call hex
        mov al, 13
        call send
        mov al, 10
        call send
        mov ax, 4C00h
        int 21h
hex:    mov cx, 8
.d:     rol eax, 4
        push eax
        and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe .s
        add al, 'A' - '9' - 1
.s:     call send
        pop eax
        loop .d
        ret
send:   push dx
        push ax
        mov dx, 3FDh
.w:     in al, dx
        test al, 20h
        jz .w
        pop ax
        mov dx, 3F8h
        out dx, al
        pop dx
        ret
