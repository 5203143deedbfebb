; FLOOR.COM: what FINDFILES and COPY cost at the least, for bench/dosbox.sh
; to hold VARNHLP.EXE against. It makes the DOS calls the two commands
; need and nothing else, with no checks beyond those the benchmark's runs
; meet, and writes the same list file, completion file and screen lines.
;
;   FLOOR F PREFIX DIR TYPE              FINDFILES of the whole tree
;   FLOOR C PREFIX SRCDIR DESTDIR NAME TYPE
;                                        COPY of NAME.TYPE and, for WK3,
;                                        its NAME.FM3
;
; FINDFILES: the same find-first/find-next walk (mask 55, pre-order, a
; directory's files before its subdirectories, subdirectories without an
; extension, directory texts of at most 79 characters), the directory line
; and one screen line before and one after each directory's files, the
; file lines gathered into a 2048-byte block, written when the next line
; does not fit. The transfer area is set only when another search's has
; been current since. COPY: the searches of the source, the destination
; directory and file and the companions, the two canonical names of a
; copy onto itself, then for each file open, time, create, 2048-byte
; blocks with one dot each, time, close. Both: DOS version, verify on, the
; drive checks, the stale completion file, the completion file, a look
; at the keyboard for Ctrl-C after each screen write (INT 16h).
        org 100h
        cpu 386

BLOCK   equ 2048
DIRMAX  equ 79

start:  mov di, bss                 ; DOS leaves the memory after the image as it was
        mov cx, block - bss
        xor al, al
        rep stosb
        ; the words of the command tail, each copied with a zero after it
        mov si, 81h
        mov di, words
        xor bx, bx                  ; words found
        mov cl, [80h]
        xor ch, ch
.skip:  jcxz .parsed
        lodsb
        dec cx
        cmp al, ' '
        jbe .skip
        mov [wordat + bx], di
        add bx, 2
.word:  stosb
        jcxz .end
        lodsb
        dec cx
        cmp al, ' '
        ja .word
.end:   mov byte [di], 0
        inc di
        jmp .skip
.parsed:
        mov ah, 30h                 ; DOS version
        int 21h
        mov ax, 2E01h               ; verify on
        int 21h
        mov dx, msgstart
        mov cx, msgstart.n
        call screen
        mov si, [wordat + 2]        ; the completion file's name
        mov di, okname
        call copyz
        mov si, dotok
        call copyz
        ; a completion file left from before goes
        mov dx, okname
        mov cx, 63
        mov ah, 4Eh
        int 21h
        jc .nostale
        mov ax, 4301h
        mov cx, 20h
        int 21h
        mov ah, 41h
        int 21h
.nostale:
        mov si, [wordat + 2]        ; the drives of arguments 3 and 4
        call drivecheck
        mov si, [wordat + 4]
        call drivecheck
        mov si, [wordat]
        cmp byte [si], 'C'
        je copy
        jmp findfiles

; ---------------------------------------------------------------- helpers

; copyz: the zero-ended text at SI to DI (DI left at its zero).
copyz:  lodsb
        stosb
        test al, al
        jnz copyz
        dec di
        ret

; drivecheck: free space of the drive of the path at SI.
drivecheck:
        mov dl, [si]
        sub dl, 'A' - 1
        mov ah, 36h
        int 21h
        ret

; screen: CX bytes at DX to standard output, then a look for Ctrl-C.
screen: mov bx, 1
        mov ah, 40h
        int 21h
        mov ah, 1
        int 16h
        ret

; dec2: AL (below 100) as two digits at DI.
dec2:   aam
        xchg al, ah
        add ax, '00'
        stosw
        ret

; decimal: EAX in decimal, right-aligned in CX columns (blanks), at DI;
; DI after it. A longer number is written whole.
decimal:
        push bx
        mov bx, numbuf + 12
        mov esi, 10
.digit: xor edx, edx
        div esi
        add dl, '0'
        dec bx
        mov [bx], dl
        test eax, eax
        jnz .digit
        mov si, numbuf + 12
        sub si, bx                  ; digits
        sub cx, si
        jbe .copy
        mov al, ' '
        rep stosb
.copy:  mov cx, si
        mov si, bx
        rep movsb
        pop bx
        ret

; textlen: the length of the zero-ended text at SI, in CX.
textlen:
        push di
        mov di, si
        xor al, al
        mov cx, 0FFFFh
        repne scasb
        not cx
        dec cx
        pop di
        ret

; room: makes room for CX bytes in the block (writing it out when they
; do not fit); DI is where they go.
room:   mov di, [used]
        add di, cx
        cmp di, BLOCK
        jbe .fits
        push cx
        mov dx, block
        mov cx, [used]
        mov bx, [list]
        mov ah, 40h
        int 21h
        pop cx
        mov word [used], 0
.fits:  mov di, [used]
        add di, block
        ret

; completion: PREFIX.OK with the command word's line, the closing lines.
completion:
        mov dx, okname
        xor cx, cx
        mov ah, 3Ch
        int 21h
        mov bx, ax
        mov dx, [okline]
        mov cx, [okline + 2]
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
        ret

closing:
        mov dx, msgclose
        mov cx, msgclose.n
        call screen
        mov ax, 4C00h
        int 21h

; ------------------------------------------------------------- FINDFILES

findfiles:
        mov si, [wordat + 4]        ; the start directory, made current
        mov di, dirtext
        call copyz
        mov ax, di
        sub ax, dirtext
        mov [dirlen], ax
        mov dx, dirtext
        mov ah, 3Bh
        int 21h
        mov dl, [dirtext]
        sub dl, 'A'
        mov ah, 0Eh
        int 21h
        mov si, [wordat + 2]        ; the list file
        mov di, path
        call copyz
        mov si, dotlst
        call copyz
        mov dx, path
        xor cx, cx
        mov ah, 3Ch
        int 21h
        mov [list], ax
        mov si, header              ; its header, into the block
        mov di, block
        mov cx, header.n
        rep movsb
        sub di, block
        mov [used], di
        mov di, pattern             ; "*." and the type
        mov ax, '*.'
        stosw
        mov si, [wordat + 6]
        test si, si
        jz .notype
        call copyz
.notype:
        mov byte [di], 0
        sub di, pattern
        mov [patlen], di
        mov di, dirtext             ; the directory text: "\" after it
        add di, [dirlen]
        mov al, '\'
        stosb
        mov byte [di], 0
        inc word [dirlen]
        mov dword [found], 0
        mov word [dta], 80h
        call tree
        mov cx, [used]              ; the rest of the block, and the close
        mov dx, block
        mov bx, [list]
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
        mov word [okline], okfind
        mov word [okline + 2], okfind.n
        call completion
        mov di, line                ; the closing line
        mov si, msgdone
        mov cx, msgdone.n
        rep movsb
        mov eax, [found]
        xor cx, cx
        call decimal
        mov si, msgwith
        mov cx, msgwith.n
        rep movsb
        mov si, [wordat + 6]
        test si, si
        jz .notype2
        call copyz
.notype2:
        mov si, msgtype
        mov cx, msgtype.n
        rep movsb
        mov dx, line
        mov cx, di
        sub cx, dx
        call screen
        jmp closing

; setdta: DX the search's transfer area, set when another one is current.
setdta: cmp dx, [dta]
        je .same
        mov [dta], dx
        mov ah, 1Ah
        int 21h
.same:  ret

; tree: the directory in dirtext (dirlen characters, its final backslash
; among them): its line, its files, its subdirectories.
tree:   ; the directory column, once for all its lines
        mov si, dirtext
        mov di, column
        mov cx, [dirlen]
        dec cx
        rep movsb
        mov cx, column + 68
        sub cx, di
        jbe .long
        mov al, ' '
        rep stosb
.long:  sub di, column
        mov [collen], di
        ; the directory line
        mov cx, [collen]
        add cx, 3
        call room
        mov si, column
        mov cx, [collen]
        rep movsb
        mov al, '0'
        stosb
        mov ax, 0A0Dh
        stosw
        sub di, block
        mov [used], di
        ; "Searching ", the text in 30 columns, two blanks
        mov di, line
        mov si, msgsearch
        mov cx, msgsearch.n
        rep movsb
        mov si, dirtext
        mov cx, [dirlen]
        rep movsb
        mov cx, line + 10 + 30
        sub cx, di
        jbe .wide
        mov al, ' '
        rep stosb
.wide:  mov ax, '  '
        stosw
        mov dx, line
        mov cx, di
        sub cx, dx
        call screen
        ; the files
        mov di, dirtext
        add di, [dirlen]
        mov si, pattern
        mov cx, [patlen]
        inc cx
        rep movsb
        xor ebp, ebp                ; files found here
        mov dx, filedta
        call setdta
        mov dx, dirtext
        mov cx, 55
        mov ah, 4Eh
        int 21h
        jc .filesdone
.file:  cmp byte [filedta + 1Eh], '.'
        je .next
        cmp byte [filedta + 15h], 10h
        je .next
        inc ebp
        mov cx, [collen]
        add cx, 44 + 2
        call room
        mov si, column
        mov cx, [collen]
        rep movsb
        mov si, filedta + 1Eh       ; the name in 14
        mov cx, 14
.name:  lodsb
        test al, al
        jz .pad
        stosb
        loop .name
.pad:   mov al, ' '
        rep stosb
        stosb
        mov bx, [filedta + 18h]     ; date: month, day, year
        mov ax, bx
        shr ax, 5
        and al, 15
        call dec2
        mov al, '/'
        stosb
        mov al, bl
        and al, 31
        call dec2
        mov al, '/'
        stosb
        mov ax, bx
        shr ax, 9
        add al, 80
        xor ah, ah
        mov cl, 100
        div cl
        mov al, ah
        call dec2
        mov ax, '  '
        stosw
        stosb
        mov bx, [filedta + 16h]     ; time: hour, minute
        mov ax, bx
        shr ax, 11
        call dec2
        mov al, ':'
        stosb
        mov ax, bx
        shr ax, 5
        and al, 63
        call dec2
        mov al, ' '
        stosb
        mov eax, [filedta + 1Ah]    ; the size in 12
        mov cx, 12
        call decimal
        mov ax, 0A0Dh
        stosw
        sub di, block
        mov [used], di
.next:  mov ah, 4Fh
        int 21h
        jnc .file
.filesdone:
        add [found], ebp
        ; the count in three columns and the rest of the screen line
        mov di, line
        mov eax, ebp
        mov cx, 3
        call decimal
        mov si, msgcount
        mov cx, msgcount.n
        rep movsb
        mov dx, line
        mov cx, di
        sub cx, dx
        call screen
        ; the subdirectories, each searched with a transfer area of its own
        sub sp, 44
        mov bp, sp
        mov di, dirtext
        add di, [dirlen]
        mov ax, '*.'
        stosw
        mov byte [di], 0
        mov dx, bp
        call setdta
        mov dx, dirtext
        mov cx, 55
        mov ah, 4Eh
        int 21h
        jc .subsdone
.sub:   cmp byte [bp + 1Eh], '.'
        je .subnext
        test byte [bp + 15h], 10h
        jz .subnext
        lea si, [bp + 1Eh]
        call textlen
        mov ax, [dirlen]
        add ax, cx
        inc ax
        cmp ax, DIRMAX
        ja .subnext
        push word [dirlen]
        mov di, dirtext
        add di, [dirlen]
        rep movsb
        mov al, '\'
        stosb
        sub di, dirtext
        mov [dirlen], di
        push bp
        call tree
        pop bp
        pop word [dirlen]
        mov dx, bp
        call setdta
.subnext:
        mov ah, 4Fh
        int 21h
        jnc .sub
.subsdone:
        add sp, 44
        ret

; ------------------------------------------------------------------ COPY

copy:   mov si, [wordat + 6]        ; the destination's drive
        call drivecheck
        mov word [okline], okcopy
        mov word [okline + 2], okcopy.n
        ; the source, the destination directory and file
        mov si, [wordat + 4]
        mov ax, [wordat + 10]
        call filepath
        mov cx, 32
        call find
        mov dx, [wordat + 6]
        mov cx, 16
        mov ah, 4Eh
        int 21h
        mov si, [wordat + 6]
        mov ax, [wordat + 10]
        call filepath
        mov cx, 32
        call find
        ; its companions: ALL, FMT, FM3
        mov si, [wordat + 4]
        mov ax, extall
        call filepath
        mov cx, 32
        call find
        mov si, [wordat + 4]
        mov ax, extfmt
        call filepath
        mov cx, 32
        call find
        mov si, [wordat + 4]
        mov ax, extfm3
        call filepath
        mov cx, 32
        call find
        ; a copy onto itself: the canonical names of both files, twice
        mov si, [wordat + 4]
        mov ax, [wordat + 10]
        call filepath
        mov si, path
        mov di, canon
        mov ah, 60h
        int 21h
        mov si, [wordat + 6]
        mov ax, [wordat + 10]
        call filepath
        mov si, path
        mov di, canon
        mov ah, 60h
        int 21h
        mov si, [wordat + 4]
        mov ax, extfm3
        call filepath
        mov si, path
        mov di, canon
        mov ah, 60h
        int 21h
        mov si, [wordat + 6]
        mov ax, extfm3
        call filepath
        mov si, path
        mov di, canon
        mov ah, 60h
        int 21h
        mov dx, msgworking
        mov cx, msgworking.n
        call screen
        ; the destination's old worksheet and format file
        mov si, [wordat + 6]
        mov ax, [wordat + 10]
        call filepath
        mov cx, 32
        call find
        jc .nosheet
        call forcedelete
.nosheet:
        mov si, [wordat + 6]
        mov ax, extfm3
        call filepath
        mov cx, 32
        call find
        jc .nofm3
        call forcedelete
.nofm3: mov ax, [wordat + 10]
        call copyfile
        mov ax, extfm3
        call copyfile
        call completion
        mov dx, msgcopied
        mov cx, msgcopied.n
        call screen
        jmp closing

; filepath: path = the directory at SI, "\", the name, ".", the
; extension at AX.
filepath:
        push ax
        mov di, path
        call copyz
        mov al, '\'
        stosb
        mov si, [wordat + 8]
        call copyz
        mov al, '.'
        stosb
        pop si
        call copyz
        mov byte [di], 0
        ret

; find: a find-first of path with mask CX; carry when nothing is found.
find:   mov dx, path
        mov ah, 4Eh
        int 21h
        ret

forcedelete:
        mov dx, path
        mov ax, 4301h
        mov cx, 20h
        int 21h
        mov ah, 41h
        int 21h
        ret

; copyfile: SRCDIR\NAME.ext to DESTDIR (ext at AX), a dot a block.
copyfile:
        push ax
        mov si, [wordat + 4]
        call filepath
        mov dx, path
        mov ax, 3D00h
        int 21h
        mov [source], ax
        mov bx, ax
        mov ax, 5700h
        int 21h
        mov [stamp], cx
        mov [stamp + 2], dx
        pop ax
        mov si, [wordat + 6]
        call filepath
        mov dx, path
        xor cx, cx
        mov ah, 3Ch
        int 21h
        mov [dest], ax
.block: mov bx, [source]
        mov dx, block
        mov cx, BLOCK
        mov ah, 3Fh
        int 21h
        mov cx, ax
        jcxz .dot
        mov bx, [dest]
        mov ah, 40h
        int 21h
.dot:   push cx
        mov dx, dot
        mov cx, 1
        call screen
        pop cx
        test cx, cx
        jnz .block
        mov bx, [dest]
        mov cx, [stamp]
        mov dx, [stamp + 2]
        mov ax, 5701h
        int 21h
        mov ah, 3Eh
        mov bx, [source]
        int 21h
        mov ah, 3Eh
        mov bx, [dest]
        int 21h
        mov dx, crlf
        mov cx, 2
        call screen
        ret

; ------------------------------------------------------------------ texts

msgstart:   db 12, "Release 1.0 of VARNHLP.EXE", 13, 10, 13, 10
.n          equ $ - msgstart
msgclose:   db 13, 10, "Returning to 1-2-3.....", 13, 10
.n          equ $ - msgclose
header:     db "This file may be deleted - it is a temporary file", 13, 10
            db "created by the Varnel program.  Normally, it is", 13, 10
            db "deleted when the macro completes execution.", 13, 10
.n          equ $ - header
msgsearch:  db "Searching "
.n          equ $ - msgsearch
msgcount:   db " qualifying files found", 13, 10
.n          equ $ - msgcount
msgdone:    db 13, 10, "File search complete.  "
.n          equ $ - msgdone
msgwith:    db " qualifying files found with a "
.n          equ $ - msgwith
msgtype:    db " filetype", 13, 10
.n          equ $ - msgtype
okfind:     db "FINDFILES procedure completed successfully", 13, 10
.n          equ $ - okfind
okcopy:     db "COPY procedure completed successfully", 13, 10
.n          equ $ - okcopy
msgworking: db 13, 10, "working"
.n          equ $ - msgworking
msgcopied:  db "File copied", 13, 10
.n          equ $ - msgcopied
dotok:      db ".OK", 0
dotlst:     db ".LST", 0
extall:     db "ALL", 0
extfmt:     db "FMT", 0
extfm3:     db "FM3", 0
dot:        db "."
crlf:       db 13, 10

        section .bss
bss:
wordat:     resw 8
words:      resb 130
okname:     resb 260
okline:     resw 2
path:       resb 260
canon:      resb 128
dirtext:    resb 260
dirlen:     resw 1
pattern:    resb 132
patlen:     resw 1
column:     resb 260
collen:     resw 1
line:       resb 300
numbuf:     resb 12
list:       resw 1
used:       resw 1
found:      resd 1
dta:        resw 1
filedta:    resb 44
source:     resw 1
dest:       resw 1
stamp:      resw 2
block:      resb BLOCK
