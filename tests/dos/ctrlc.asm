; CTRLC.COM N [X|B]: stays resident and, N timer ticks (54.9 ms each)
; later, puts one Ctrl-C (ASCII 03h, scan code 2Eh, as the BIOS stores the
; key) into the BIOS keyboard buffer, as if it were typed in the middle of
; what runs next. With a fixed DOSBox speed the ticks go with the work
; done, so the key comes at the same point of a program every time.
;   X: an "x" typed ahead just before the Ctrl-C.
;   B: a Ctrl-Break instead, as the BIOS gives one: its break flag (bit 7
;      of 0040:0071h) set, a key of code 0 stored, and INT 1Bh raised.
; CTRLC.COM ?: ends at once with an exit code telling what the keyboard
; holds: 1 the BIOS break flag is set, 2 a Ctrl-C or a key of code 0
; waits in the buffer, 4 another key waits (the sum of those that hold);
; the buffer is emptied and the flag cleared.
        org 100h
        cpu 386
        jmp install

old1c   dd 0
count   dw 0
mode    db 0

; Stores the key in AX at the tail of the buffer (DS = 40h), if there is
; room.
store:  push bx
        push cx
        mov bx, [1Ch]               ; tail of the buffer
        mov cx, bx
        add cx, 2
        cmp cx, [82h]               ; its end
        jb .room
        mov cx, [80h]               ; wraps to its start
.room:  cmp cx, [1Ah]               ; full when the tail meets the head
        je .full
        mov [bx], ax
        mov [1Ch], cx
.full:  pop cx
        pop bx
        ret

tick:   cmp word [cs:count], 0
        je .chain
        dec word [cs:count]
        jnz .chain
        push ax
        push ds
        mov ax, 40h
        mov ds, ax
        cmp byte [cs:mode], 'B'
        je .break
        cmp byte [cs:mode], 'X'
        jne .ctrlc
        mov ax, 2D78h               ; "x"
        call store
.ctrlc: mov ax, 2E03h
        call store
        jmp .done
.break: or byte [71h], 80h
        xor ax, ax
        call store
        int 1Bh
.done:  pop ds
        pop ax
.chain: jmp far [cs:old1c]

report: mov ax, 40h
        mov es, ax
        xor bl, bl
        test byte [es:71h], 80h
        jz .keys
        or bl, 1
.keys:  mov si, [es:1Ah]
.next:  cmp si, [es:1Ch]
        je .end
        mov ax, [es:si]
        add si, 2
        cmp si, [es:82h]
        jb .look
        mov si, [es:80h]
.look:  cmp al, 3
        je .brk
        test ax, ax
        jz .brk
        or bl, 4
        jmp .next
.brk:   or bl, 2
        jmp .next
.end:   cli
        mov ax, [es:1Ch]
        mov [es:1Ah], ax
        and byte [es:71h], 7Fh
        sti
        mov al, bl
        mov ah, 4Ch
        int 21h

install:
        mov si, 81h                 ; N, decimal, from the command tail
        xor bx, bx
.skip:  lodsb
        cmp al, ' '
        je .skip
        cmp al, '?'
        je report
.digit: sub al, '0'
        jb .got
        cmp al, 9
        ja .got
        imul bx, bx, 10
        xor ah, ah
        add bx, ax
        lodsb
        jmp .digit
.got:   mov [count], bx
        add al, '0'                 ; the character after N
.mode:  cmp al, ' '                 ; X or B after blanks, if any
        jne .set
        lodsb
        jmp .mode
.set:   cmp al, 0Dh
        je .hook
        and al, 0DFh                ; upper case
        mov [mode], al
.hook:  mov ax, 351Ch
        int 21h
        mov [old1c], bx
        mov [old1c + 2], es
        mov ax, 251Ch
        mov dx, tick
        int 21h
        mov dx, (install - $$ + 100h + 15) / 16 ; keep the PSP and everything up to here
        mov ax, 3100h
        int 21h
