; COUNT.COM: runs a program and counts the interrupts it calls, for
; bench/profile.sh. INT 21h by function (AH), INT 16h (the BIOS keyboard)
; and INT 10h (the video BIOS), from the moment the program is started
; until it ends; then, on COM1, one line per function called, the total,
; and the code segment the program's first INT 21h came from (so the
; instruction trace can be mapped to the program's own functions).
;
;   COUNT PROGRAM ARGUMENTS...      (redirections apply to the program)
        org 100h
        cpu 386

start:  mov sp, stack_top
        mov bx, (stack_top - start + 100h + 15) / 16
        mov ah, 4Ah                 ; keep only what this program needs
        int 21h
        ; the program's name: the first word of the tail; the rest is its tail
        mov si, 81h
        mov cl, [80h]
        xor ch, ch
.blank: jcxz .named
        cmp byte [si], ' '
        ja .name
        inc si
        dec cx
        jmp .blank
.name:  mov di, program
.copy:  jcxz .named
        lodsb
        dec cx
        cmp al, ' '
        jbe .named
        stosb
        jmp .copy
.named: mov byte [di], 0
        dec si                      ; the blank before the arguments stays
        inc cx
        mov di, tail + 1
        mov [tail], cl
        rep movsb
        mov byte [di], 13
        dec byte [tail]
        cmp byte [tail], 0FFh
        jne .tailok
        mov byte [tail], 0
        mov byte [tail + 1], 13
.tailok:
        mov [block + 4], cs
        mov [block + 8], cs
        mov [block + 12], cs
        ; the vectors
        mov ax, 3521h
        int 21h
        mov [old21], bx
        mov [old21 + 2], es
        mov ax, 3516h
        int 21h
        mov [old16], bx
        mov [old16 + 2], es
        mov ax, 3510h
        int 21h
        mov [old10], bx
        mov [old10 + 2], es
        push cs
        pop es
        mov ax, 2521h
        mov dx, hook21
        int 21h
        mov ax, 2516h
        mov dx, hook16
        int 21h
        mov ax, 2510h
        mov dx, hook10
        int 21h
        mov [mycs], cs
        mov byte [cs:active], 1
        mov dx, program
        mov bx, block
        mov ax, 4B00h
        int 21h
        mov byte [cs:active], 0
        push cs
        pop ds
        push cs
        pop es
        mov sp, stack_top
        lds dx, [old21]
        mov ax, 2521h
        int 21h
        push cs
        pop ds
        lds dx, [old16]
        mov ax, 2516h
        int 21h
        push cs
        pop ds
        lds dx, [old10]
        mov ax, 2510h
        int 21h
        push cs
        pop ds
        ; the report
        xor ebx, ebx
        xor ebp, ebp
.each:  mov eax, [counts + 4 * ebx]
        test eax, eax
        jz .none
        add ebp, eax
        mov al, 'F'
        call send
        mov al, bl
        call hex2
        mov al, ' '
        call send
        mov eax, [counts + 4 * ebx]
        call decimal
        call eol
.none:  inc bx
        cmp bx, 256
        jb .each
        mov si, total
        call texts
        mov eax, ebp
        call decimal
        call eol
        mov si, int16
        call texts
        mov eax, [count16]
        call decimal
        call eol
        mov si, int10
        call texts
        mov eax, [count10]
        call decimal
        call eol
        mov si, codeseg
        call texts
        mov ax, [firstcs]
        xchg al, ah
        call hex2
        mov al, ah
        call hex2
        call eol
        mov ax, 4C00h
        int 21h

hook21: cmp byte [cs:active], 0
        je .pass
        push bp
        mov bp, sp
        push ax
        mov ax, [bp + 4]            ; the caller's CS: not this program's EXEC
        cmp ax, [cs:mycs]
        je .own
        cmp word [cs:firstcs], 0
        jne .counted
        mov [cs:firstcs], ax
.counted:
        pop ax
        push bx
        movzx bx, ah
        shl bx, 2
        inc dword [cs:counts + bx]
        pop bx
        pop bp
        jmp .pass
.own:   pop ax
        pop bp
.pass:  jmp far [cs:old21]

hook16: cmp byte [cs:active], 0
        je .pass
        inc dword [cs:count16]
.pass:  jmp far [cs:old16]

hook10: cmp byte [cs:active], 0
        je .pass
        inc dword [cs:count10]
.pass:  jmp far [cs:old10]

texts:  lodsb
        test al, al
        jz .end
        call send
        jmp texts
.end:   ret

eol:    mov al, 13
        call send
        mov al, 10
        jmp send

hex2:   push ax
        shr al, 4
        call .digit
        pop ax
        and al, 0Fh
.digit: and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe send
        add al, 7
send:   push dx
        push ax
        mov dx, 3FDh
.wait:  in al, dx
        test al, 20h
        jz .wait
        pop ax
        mov dx, 3F8h
        out dx, al
        pop dx
        ret

decimal:                            ; EAX
        push bx
        mov ebx, 10
        xor cx, cx
.div:   xor edx, edx
        div ebx
        push dx
        inc cx
        test eax, eax
        jnz .div
.put:   pop ax
        add al, '0'
        call send
        loop .put
        pop bx
        ret

total:  db "total ", 0
int16:  db "INT16 ", 0
int10:  db "INT10 ", 0
codeseg: db "CS ", 0
active: db 0
firstcs: dw 0
mycs:   dw 0
block:  dw 0                        ; the environment: this program's
        dw tail, 0
        dw 5Ch, 0
        dw 6Ch, 0
old21:  dd 0
old16:  dd 0
old10:  dd 0
count16: dd 0
count10: dd 0
program: times 80 db 0
tail:   times 130 db 0
counts: times 256 dd 0
        times 256 db 0
stack_top:
