; CTRLC.COM N: stays resident and, N timer ticks (54.9 ms each) later,
; puts one Ctrl-C (ASCII 03h, scan code 2Eh, as the BIOS stores the key)
; into the BIOS keyboard buffer, as if it were typed in the middle of
; what runs next. With a fixed DOSBox speed the ticks go with the work
; done, so the key comes at the same point of a program every time.
        org 100h
        cpu 386
        jmp install

old1c   dd 0
count   dw 0

tick:   cmp word [cs:count], 0
        je .chain
        dec word [cs:count]
        jnz .chain
        push ax
        push bx
        push ds
        mov ax, 40h
        mov ds, ax
        mov bx, [1Ch]               ; tail of the buffer
        mov ax, bx
        add ax, 2
        cmp ax, [82h]               ; its end
        jb .room
        mov ax, [80h]               ; wraps to its start
.room:  cmp ax, [1Ah]               ; full when the tail meets the head
        je .done
        mov word [bx], 2E03h
        mov [1Ch], ax
.done:  pop ds
        pop bx
        pop ax
.chain: jmp far [cs:old1c]

install:
        mov si, 81h                 ; N, decimal, from the command tail
        xor bx, bx
.skip:  lodsb
        cmp al, ' '
        je .skip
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
        mov ax, 351Ch
        int 21h
        mov [old1c], bx
        mov [old1c + 2], es
        mov ax, 251Ch
        mov dx, tick
        int 21h
        mov dx, (install - $$ + 100h + 15) / 16 ; keep the PSP and everything up to here
        mov ax, 3100h
        int 21h
