; LETTER.COM: gives a drive a second letter or takes a letter away, for
; the FreeDOS runner of the DOS suite (tests/dos/freedos.h). One call
; takes any number of commands, separated by commas:
;   C Y M   Y:\ names drive C's disk, which moves there: its drive
;           parameter block takes Y's number
;   B A     A:\ is a second name of drive B's disk
;   A -     letter A is no drive
; The kernel reads and writes a disk through the table entry of its
; parameter block's drive number, and keeps its buffers by that number:
; a second name leaves the number alone, and a disk that moves takes the
; new letter's number, whose entry then points at it; the buffers another
; disk left under that number are written out before and forgotten after.
;   exit code 0 done, 1 bad arguments, 2 a letter past DOS's last drive
        org 100h
        mov si, 81h
next:   call command
        call blanks
        lodsb
        cmp al, ','
        je next
        cmp al, 0dh
        jne bad
        mov ax, 4C00h
        int 21h
bad:    mov ax, 4C01h
        int 21h
past:   mov ax, 4C02h
        int 21h

; One command at SI.
command:
        call letter                 ; the drive
        jc bad
        mov [src], al
        mov byte [dst], 0ffh
        mov byte [move], 0
        call letter                 ; its new letter, or "-"
        jnc .to
        cmp byte [si], '-'
        jne bad
        inc si
        jmp .go
.to:    mov [dst], al
        call letter
        jc .go
        cmp al, 'M' - 'A'
        jne bad
        mov byte [move], 1
.go:    push si
        mov ah, 0Dh                 ; dirty buffers written out
        int 21h
        mov ah, 52h                 ; ES:BX = DOS's list of lists
        int 21h
        mov cl, [es:bx+21h]         ; last drive (1 = A)
        les di, [es:bx+16h]         ; the table, 58h bytes an entry
        mov al, [src]
        cmp al, cl
        jae past
        mov ah, 58h
        mul ah
        add ax, di
        mov si, ax                  ; SI: the drive's entry
        mov al, [dst]
        cmp al, 0ffh
        je .take
        cmp al, cl
        jae past
        mov ah, 58h
        mul ah
        add ax, di
        mov di, ax
        push ds
        push es
        pop ds
        mov cx, 58h
        rep movsb                   ; the entry, then its own letter
        pop ds
        sub di, 58h
        mov al, [dst]
        add al, 'A'
        mov [es:di], al
        cmp byte [move], 0
        je .done
        mov al, [dst]
        les di, [es:di+45h]         ; the drive parameter block
        mov [es:di], al
        mov dl, al                  ; the buffers kept under its new number
        inc dl                      ; are another disk's: "get allocation
        push ds                     ; information" forgets them and reads
        mov ah, 1Ch                 ; the disk afresh
        int 21h
        pop ds
        jmp .done
.take:  mov word [es:si+43h], 0     ; flags: no drive
.done:  pop si
        ret

blanks: cmp byte [si], ' '
        jne .end
        inc si
        jmp blanks
.end:   ret

; The next word's letter as a drive index (0 = A) in AL, SI past it; CF,
; SI at what is there, when it is no letter.
letter: call blanks
        mov al, [si]
        and al, 0dfh
        sub al, 'A'
        jb .no
        cmp al, 26
        jae .no
        inc si
        clc
        ret
.no:    stc
        ret

src:    db 0
dst:    db 0
move:   db 0
