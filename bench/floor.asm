; FLOOR.COM: what FINDFILES, COPY, COPYDIR and DELDIR cost at the least,
; for bench/dosbox.sh and bench/freedos.sh to hold VARNHLP.EXE against. It
; makes the DOS calls the commands need and nothing else, with no checks
; beyond those the benchmark's runs meet, and writes the same list file,
; completion file and screen (a redirected one: a clear screen is a form
; feed).
;
;   FLOOR F PREFIX DIR TYPE              FINDFILES of the whole tree
;   FLOOR C PREFIX SRCDIR DESTDIR NAME TYPE
;                                        COPY of NAME.TYPE and, for WK3,
;                                        its NAME.FM3
;   FLOOR D PREFIX SRCDIR DESTDIR TYPE MODE
;                                        COPYDIR: the menu, its answers
;                                        read from standard input (A, N,
;                                        P and E; no numbers, no L), the
;                                        files of type WK3 without format
;                                        files, none there already
;   FLOOR X PREFIX DIR                   DELDIR of a directory (a path of
;                                        4 or more characters), every
;                                        file deletable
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
; COPYDIR and DELDIR gather their screen text and write it before a key
; is read, before each deletion (its "Deleting" line), before each dot
; (each dot at once) and at the end. COPYDIR: the two directories made
; current, the entries collected and sorted once; once per run the test
; whether the two directories are one (their canonical names and a file
; made in the one looked for in the other); in every menu cycle the space
; estimate (the source's files summed, the destination's free space) and
; the menu in one write; per copy the replace question's search, the
; three companion probes, the destination's old worksheet and format
; file, the copy as COPY makes it, the completion file and the search
; that marks the entry; on E the list file in one write. DELDIR: the
; directory made current, then its root; the listing with its pauses, the
; question, then per file its line, attributes 32 and the deletion; the
; directory removed, the completion file.
        org 100h
        cpu 386

BLOCK   equ 2048
DIRMAX  equ 79
OUTMAX  equ 2048

start:  mov di, bss                 ; the variables that start as zero
        mov cx, bssend - bss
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
        cmp byte [si], 'D'
        jne .notd
        jmp copydir
.notd:  cmp byte [si], 'X'
        jne .notx
        jmp deldir
.notx:  jmp findfiles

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
        mov si, msgclose
        mov cx, msgclose.n
        call put
        call flush
        mov ax, 4C00h
        int 21h

; put: CX bytes at SI to the gathered screen text (written out first when
; they do not fit). putz: the zero-ended text at SI.
putz:   call textlen
put:    push di
        mov di, [outn]
        add di, cx
        cmp di, OUTMAX
        jbe .fits
        push cx
        push si
        call flush
        pop si
        pop cx
.fits:  mov di, [outn]
        add di, out
        rep movsb
        sub di, out
        mov [outn], di
        pop di
        ret

; flush: the gathered screen text to standard output (and the look at
; the keyboard).
flush:  mov cx, [outn]
        jcxz .none
        mov dx, out
        mov word [outn], 0
        call screen
.none:  ret

; putnum: EAX in decimal to the gathered text.
putnum: push si
        mov cx, 12
        call outroom
        xor cx, cx
        call decimal
        sub di, out
        mov [outn], di
        pop si
        ret

; outroom: room for CX bytes of gathered text; DI is where they go.
outroom:
        mov di, [outn]
        add di, cx
        cmp di, OUTMAX
        jbe .fits
        call flush
.fits:  mov di, [outn]
        add di, out
        ret

; getc: the next byte of standard input in AL (read 128 bytes at a time).
getc:   mov bx, [inpos]
        cmp bx, [inhave]
        jb .have
        mov dx, inbuf
        mov cx, 128
        xor bx, bx
        mov ah, 3Fh
        int 21h
        mov [inhave], ax
        xor bx, bx
        mov [inpos], bx
.have:  mov al, [inbuf + bx]
        inc word [inpos]
        ret

; askkey: a key, upper-cased, shown on a line of its own; in AL.
askkey: call flush
        call getc
        cmp al, 'a'
        jb .up
        cmp al, 'z'
        ja .up
        sub al, 20h
.up:    mov [keyline], al
        push ax
        mov si, keyline
        mov cx, 3
        call put
        pop ax
        ret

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
        mov si, [wordat + 8]        ; NAME.TYPE copied from SRCDIR to DESTDIR
        call putz
        mov si, dotchar
        mov cx, 1
        call put
        mov si, [wordat + 10]
        call putz
        mov si, msgcopiedfrom
        mov cx, msgcopiedfrom.n
        call put
        mov si, [wordat + 4]
        call putz
        mov si, msgto
        mov cx, msgto.n
        call put
        mov si, [wordat + 6]
        call putz
        mov si, crlf
        mov cx, 2
        call put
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

; --------------------------------------------------------------- COPYDIR

ENTRY   equ 24                      ; text (at most 19 and a zero), mark at 20
MAXENT  equ 100

copydir:
        mov si, [wordat + 6]        ; the destination's drive
        call drivecheck
        mov word [okline], okcopydir
        mov word [okline + 2], okcopydir.n
        mov dx, filedta
        mov ah, 1Ah
        int 21h
        mov si, [wordat + 4]        ; both directories made current
        call enter
        mov si, [wordat + 6]
        call enter
        ; the entries: SRCDIR\*.TYPE, mask 32, sorted
        mov di, pattern
        mov si, [wordat + 4]
        call copyz
        mov si, startdot
        call copyz
        mov si, [wordat + 8]
        call copyz
        mov dx, pattern
        mov cx, 32
        mov ah, 4Eh
        int 21h
        jc .collected
.entry: inc word [matching]
        call insert
        mov ah, 4Fh
        int 21h
        jnc .entry
.collected:
        ; are the two directories one: their canonical names, then a file
        ; made in the destination looked for in the source
        mov si, [wordat + 4]
        mov di, canon
        mov ah, 60h
        int 21h
        mov si, [wordat + 6]
        mov di, canon2
        mov ah, 60h
        int 21h
        mov di, path
        mov si, [wordat + 6]
        call copyz
        mov al, '\'
        stosb
        mov byte [di], 0
        mov dx, path
        xor cx, cx
        mov ah, 5Ah
        int 21h
        mov bx, ax
        mov ah, 3Eh
        int 21h
        mov si, path                ; the made name, found in the source
        call textlen
        add si, cx
.back:  dec si
        cmp byte [si], '\'
        jne .back
        push si
        mov di, path2
        mov si, [wordat + 4]
        call copyz
        pop si
        call copyz
        mov dx, path2
        mov cx, 39
        mov ah, 4Eh
        int 21h
        mov dx, path
        mov ah, 41h
        int 21h
        mov word [first], 1
.cycle: call estimate
        mov ax, [count]
        cmp [matching], ax
        jbe .allshown
        mov si, msgonly
        mov cx, msgonly.n
        call put
        movzx eax, word [count]
        call putnum
        mov si, msgonlyof
        mov cx, msgonlyof.n
        call put
        movzx eax, word [matching]
        call putnum
        mov si, msgonlyend
        mov cx, msgonlyend.n
        call put
.allshown:
        call menu
        call flush
        ; the answer line, shown with its end and an empty line
        mov di, answer
.key:   call getc
        cmp al, 13
        je .line
        stosb
        jmp .key
.line:  mov ax, 0A0Dh
        stosw
        stosw
        mov si, answer
        mov cx, di
        sub cx, si
        call put
        mov al, [answer]
        and al, 0DFh
        cmp al, 'E'
        je .leave
        cmp al, 'N'
        jne .notn
        add word [first], 10
.notn:  cmp al, 'P'
        jne .notp
        sub word [first], 10
.notp:  cmp word [first], 91
        jle .le91
        mov word [first], 91
.le91:  mov bx, [first]
        cmp bx, [count]
        jle .inrange
        sub word [first], 10
.inrange:
        cmp word [first], 1
        jge .ge1
        mov word [first], 1
.ge1:   cmp al, 'A'
        jne .next
        call copypage
.next:  mov si, formfeed
        mov cx, 1
        call put
        jmp .cycle
.leave: call flush
        mov si, [wordat + 10]       ; mode A: the list file
        cmp word [si], 'A'
        jne .done
        mov si, [wordat + 2]
        mov di, path
        call copyz
        mov si, dotlst
        call copyz
        mov dx, path
        xor cx, cx
        mov ah, 3Ch
        int 21h
        mov [list], ax
        mov di, block
        mov si, lsthead
        mov cx, lsthead.n
        rep movsb
        mov bx, entries
        mov cx, [count]
        jcxz .lwrite
.lline: push cx
        mov si, bx
        call copyz
        mov ax, 0A0Dh
        stosw
        add bx, ENTRY
        pop cx
        loop .lline
.lwrite:
        mov cx, di
        sub cx, block
        mov dx, block
        mov bx, [list]
        mov ah, 40h
        int 21h
        mov ah, 3Eh
        int 21h
.done:  mov ax, 4C00h
        int 21h

; enter: the directory at SI made current, and its drive.
enter:  mov dx, si
        mov ah, 3Bh
        int 21h
        mov dl, [si]
        sub dl, 'A'
        mov ah, 0Eh
        int 21h
        ret

; insert: the name in the transfer area into its sorted place among the
; entries (a full menu keeps the first 100 names).
insert: mov bx, [count]
.scan:  test bx, bx
        jz .place
        imul di, bx, ENTRY
        add di, entries - ENTRY
        mov si, filedta + 1Eh
.cmp:   mov al, [di]
        cmp al, [si]
        jne .differ
        test al, al
        jz .place                   ; equal: after it
        inc di
        inc si
        jmp .cmp
.differ:
        jb .place                   ; the entry sorts first
        dec bx
        jmp .scan
.place: cmp bx, MAXENT
        jae .out
        mov cx, [count]             ; entries bx .. last-1 move up one
        cmp cx, MAXENT
        jb .room
        dec cx
.room:  sub cx, bx
        jz .put
        imul cx, cx, ENTRY
        push bx
        imul si, bx, ENTRY
        add si, entries
        add si, cx
        dec si
        lea di, [si + ENTRY]
        std
        rep movsb
        cld
        pop bx
.put:   imul di, bx, ENTRY
        add di, entries
        mov byte [di + 20], 0       ; not marked
        mov si, filedta + 1Eh
        call copyz
        cmp word [count], MAXENT
        jae .out
        inc word [count]
.out:   ret

; estimate: the bytes of every file of the source against the free space
; of the destination's drive, the warning line when they do not fit.
estimate:
        mov di, pattern
        mov si, [wordat + 4]
        call copyz
        mov si, starstar
        call copyz
        xor ebp, ebp
        mov dx, pattern
        mov cx, 32
        mov ah, 4Eh
        int 21h
        jc .summed
.file:  add ebp, [filedta + 1Ah]
        mov ah, 4Fh
        int 21h
        jnc .file
.summed:
        mov si, [wordat + 6]
        mov dl, [si]
        sub dl, 'A' - 1
        mov ah, 36h
        int 21h
        cmp ax, 0FFFFh
        je .short
        mul cx                      ; bytes a cluster, by the free clusters
        movzx eax, ax
        movzx ebx, bx
        mul ebx
        test edx, edx
        jnz .enough
        cmp eax, ebp
        jae .enough
.short: mov si, msgspace
        mov cx, msgspace.n
        call put
        movzx eax, word [count]
        call putnum
        mov si, msgfiles
        mov cx, msgfiles.n
        call put
.enough:
        ret

; menu: the page from entry [first], gathered.
menu:   mov si, menu1
        mov cx, menu1.n
        call put
        mov si, [wordat + 4]
        call putz
        mov si, menu2
        mov cx, menu2.n
        call put
        mov si, [wordat + 6]
        call putz
        mov si, menu3
        mov cx, menu3.n
        call put
        movzx eax, word [first]
        call putnum
        mov si, menu4
        mov cx, menu4.n
        call put
        mov ax, [first]
        add ax, 9
        cmp ax, [count]
        jbe .last
        mov ax, [count]
.last:  mov [last], ax
        movzx eax, ax
        call putnum
        mov si, menu5
        mov cx, menu5.n
        call put
        cmp word [count], 10
        jbe .nol
        mov si, menu6
        mov cx, menu6.n
        call put
        mov si, [wordat + 6]
        call putz
        mov si, menu7
        mov cx, menu7.n
        call put
.nol:   mov si, menu8
        mov cx, menu8.n
        call put
        movzx eax, word [count]
        call putnum
        mov si, menu9
        mov cx, menu9.n
        call put
        mov si, [wordat + 4]
        call putz
        mov si, menu10
        mov cx, menu10.n
        call put
        mov bx, [first]
.line:  cmp bx, [last]
        ja .end
        push bx
        mov cx, 11
        cmp bx, 10
        jb .pad
        dec cx
.pad:   push cx
        call outroom
        pop cx
        mov al, ' '
        rep stosb
        sub di, out
        mov [outn], di
        pop bx
        push bx
        movzx eax, bx
        call putnum
        mov si, twoblanks
        mov cx, 2
        call put
        pop bx
        push bx
        imul si, bx, ENTRY
        add si, entries - ENTRY
        call putz
        mov si, crlf
        mov cx, 2
        call put
        pop bx
        inc bx
        jmp .line
.end:   mov si, crlf
        mov cx, 2
        call put
        ret

; copypage: every entry of the page not yet copied.
copypage:
        mov bx, [first]
.entry: mov ax, [first]
        add ax, 10
        cmp bx, ax
        jae .done
        cmp bx, [count]
        ja .done
        imul di, bx, ENTRY
        add di, entries - ENTRY
        cmp byte [di + 20], 0
        jne .skip
        push bx
        call copyentry
        pop bx
.skip:  inc bx
        jmp .entry
.done:  ret

; copyentry: the entry at DI copied as COPY copies it, and marked.
copyentry:
        mov [current], di
        ; name and type: before and after the dot
        mov si, di
        mov di, fname
.name:  lodsb
        cmp al, '.'
        je .type
        stosb
        jmp .name
.type:  mov byte [di], 0
        mov di, ftype
        call copyz
        ; the replace question's search, mask 63
        mov si, [wordat + 6]
        mov ax, ftype
        call entrypath
        mov cx, 63
        call find
        ; its companions: ALL, FMT, FM3
        mov si, [wordat + 4]
        mov ax, extall
        call entrypath
        mov cx, 32
        call find
        mov si, [wordat + 4]
        mov ax, extfmt
        call entrypath
        mov cx, 32
        call find
        mov si, [wordat + 4]
        mov ax, extfm3
        call entrypath
        mov cx, 32
        call find
        mov si, msgworking
        mov cx, msgworking.n
        call put
        call flush
        ; the source opened, the destination's old worksheet and format
        ; file looked for
        mov si, [wordat + 4]
        mov ax, ftype
        call entrypath
        mov dx, path
        mov ax, 3D00h
        int 21h
        mov [source], ax
        mov bx, ax
        mov ax, 5700h
        int 21h
        mov [stamp], cx
        mov [stamp + 2], dx
        mov si, [wordat + 6]
        mov ax, ftype
        call entrypath
        mov cx, 32
        call find
        mov si, [wordat + 6]
        mov ax, extfm3
        call entrypath
        mov cx, 32
        call find
        mov si, [wordat + 6]
        mov ax, ftype
        call entrypath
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
        call completion
        mov si, crlf
        mov cx, 2
        call put
        mov si, [current]
        call putz
        mov si, msgcopiedfrom
        mov cx, msgcopiedfrom.n
        call put
        mov si, [wordat + 4]
        call putz
        mov si, msgto
        mov cx, msgto.n
        call put
        mov si, [wordat + 6]
        call putz
        mov si, crlf
        mov cx, 2
        call put
        ; found in the destination: the entry is marked
        mov si, [wordat + 6]
        mov ax, ftype
        call entrypath
        mov cx, 35
        call find
        mov di, [current]
        mov si, di
        call textlen
        add di, cx
        sub cx, 12
        neg cx
        mov al, ' '
        rep stosb
        mov si, wordcopied
        call copyz
        mov di, [current]
        mov byte [di + 20], 1
        ret

; entrypath: path = the directory at SI, "\", fname, ".", the extension
; at AX.
entrypath:
        push ax
        mov di, path
        call copyz
        mov al, '\'
        stosb
        mov si, fname
        call copyz
        mov al, '.'
        stosb
        pop si
        call copyz
        ret

; ---------------------------------------------------------------- DELDIR

deldir: mov word [okline], okdeldir
        mov word [okline + 2], okdeldir.n
        mov dx, filedta
        mov ah, 1Ah
        int 21h
        mov si, [wordat + 4]        ; the directory made current, then its root
        call enter
        mov di, path
        movsw
        movsb
        mov byte [di], 0
        mov dx, path
        mov ah, 3Bh
        int 21h
        mov di, pattern
        mov si, [wordat + 4]
        call copyz
        mov si, starstar
        call copyz
        mov si, msgdel1
        mov cx, msgdel1.n
        call put
        mov si, [wordat + 4]
        call putz
        mov si, msgdel2
        mov cx, msgdel2.n
        call put
        ; the listing, 17 names a page
        xor bp, bp                  ; names on the page
        mov dx, pattern
        mov cx, 35
        mov ah, 4Eh
        int 21h
        jc .listed
.name:  cmp bp, 17
        jb .onpage
        mov si, msgmore
        mov cx, msgmore.n
        call put
        mov si, [wordat + 4]
        call putz
        mov si, crlf
        mov cx, 2
        call put
        call flush
        call getc
        xor bp, bp
.onpage:
        inc bp
        inc word [matching]
        mov si, twoblanks
        mov cx, 2
        call put
        mov si, filedta + 1Eh
        call putz
        mov si, crlf
        mov cx, 2
        call put
        mov ah, 4Fh
        int 21h
        jnc .name
.listed:
        cmp word [matching], 0
        jne .ask
        mov si, msgnofiles
        mov cx, msgnofiles.n
        call put
.ask:   mov si, msgask1
        mov cx, msgask1.n
        call put
        mov si, [wordat + 4]
        call putz
        mov si, msgask2
        mov cx, msgask2.n
        call put
        call askkey
        cmp al, 'N'
        je .no
        cmp al, 'Y'
        jne .ask
        ; each file: its line, attributes 32, the deletion
        mov dx, pattern
        mov cx, 35
        mov ah, 4Eh
        int 21h
        jc .deleted
.del:   mov di, path
        mov si, [wordat + 4]
        call copyz
        mov al, '\'
        stosb
        mov si, filedta + 1Eh
        call copyz
        mov si, msgdeleting
        mov cx, msgdeleting.n
        call put
        mov si, path
        call putz
        mov si, crlf
        mov cx, 2
        call put
        call flush
        mov dx, path
        mov cx, 32
        mov ax, 4301h
        int 21h
        mov dx, path
        mov ah, 41h
        int 21h
        mov ah, 4Fh
        int 21h
        jnc .del
.deleted:
        mov dx, [wordat + 4]
        mov ah, 3Ah
        int 21h
        mov si, crlf
        mov cx, 2
        call put
        call completion
        mov si, msgdirectory
        mov cx, msgdirectory.n
        call put
        mov si, [wordat + 4]
        call putz
        mov si, msgdeleted
        mov cx, msgdeleted.n
        call put
        jmp closing
.no:    mov si, msgnodel
        mov cx, msgnodel.n
        call put
        jmp closing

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
dotok:      db ".OK", 0
dotlst:     db ".LST", 0
extall:     db "ALL", 0
extfmt:     db "FMT", 0
extfm3:     db "FM3", 0
dot:        db "."
dotchar     equ dot
crlf:       db 13, 10
okcopydir:  db "COPYDIR procedure completed successfully", 13, 10
.n          equ $ - okcopydir
okdeldir:   db "DELDIR procedure completed successfully", 13, 10
.n          equ $ - okdeldir
startdot:   db "\*.", 0
starstar:   db "\*.*", 0
msgonly:    db "Only the first "
.n          equ $ - msgonly
msgonlyof:  db " of the "
.n          equ $ - msgonlyof
msgonlyend: db " files found are offered.", 13, 10
.n          equ $ - msgonlyend
msgspace:   db "There may not be enough space to copy all "
.n          equ $ - msgspace
msgfiles:   db " files", 13, 10
.n          equ $ - msgfiles
menu1:      db 13, 10, "Please select a file to be copied from "
.n          equ $ - menu1
menu2:      db 13, 10, "to "
.n          equ $ - menu2
menu3:      db " by entering its number,", 13, 10, '"A" to copy all (files '
.n          equ $ - menu3
menu4:      db " to "
.n          equ $ - menu4
menu5:      db '), or "E" to EXIT', 13, 10, 13, 10
.n          equ $ - menu5
menu6:      db "To list files on "
.n          equ $ - menu6
menu7:      db ', enter a "L".', 13, 10
.n          equ $ - menu7
menu8:      db 13, 10, "There are a total of "
.n          equ $ - menu8
menu9:      db " files on "
.n          equ $ - menu9
menu10:     db ", the source directory.", 13, 10
            db 'To see more files, enter "N" for the next list, "P" for the previous list.', 13, 10, 13, 10
.n          equ $ - menu10
twoblanks:  db "  "
formfeed:   db 12
msgcopiedfrom: db " copied from "
.n          equ $ - msgcopiedfrom
msgto:      db " to "
.n          equ $ - msgto
wordcopied: db " copied", 0
lsthead:    db "this is a temporary file created by Varnel", 13, 10
.n          equ $ - lsthead
msgdel1:    db "The option to delete directory "
.n          equ $ - msgdel1
msgdel2:    db " and all its files", 13, 10, "has been selected.", 13, 10
            db "The following is a list of files to be deleted:", 13, 10, 13, 10
.n          equ $ - msgdel2
msgmore:    db 13, 10, "Press enter to see additional filenames in "
.n          equ $ - msgmore
msgnofiles: db "No files in the directory", 13, 10
.n          equ $ - msgnofiles
msgask1:    db 13, 10, "Do you wish to delete directory "
.n          equ $ - msgask1
msgask2:    db 13, 10, "and all files in it (Y/N)?", 13, 10
.n          equ $ - msgask2
msgdeleting: db "Deleting "
.n          equ $ - msgdeleting
msgdirectory: db "Directory "
.n          equ $ - msgdirectory
msgdeleted: db " deleted.", 13, 10
.n          equ $ - msgdeleted
msgnodel:   db "No files deleted", 13, 10
.n          equ $ - msgnodel
keyline:    db 0, 13, 10

        section .bss
; What must start as zero comes first, and only that is cleared: DOS
; leaves the memory after the image as it was.
bss:
wordat:     resw 8
okline:     resw 2
dirlen:     resw 1
patlen:     resw 1
collen:     resw 1
list:       resw 1
used:       resw 1
found:      resd 1
dta:        resw 1
source:     resw 1
dest:       resw 1
stamp:      resw 2
outn:       resw 1
inpos:      resw 1
inhave:     resw 1
current:    resw 1
first:      resw 1
last:       resw 1
count:      resw 1
matching:   resw 1
bssend:
words:      resb 130
okname:     resb 260
path:       resb 260
canon:      resb 128
dirtext:    resb 260
pattern:    resb 132
column:     resb 260
line:       resb 300
numbuf:     resb 12
filedta:    resb 44
canon2:     resb 128
path2:      resb 260
out:        resb OUTMAX
inbuf:      resb 128
answer:     resb 260
fname:      resb 16
ftype:      resb 16
entries:    resb ENTRY * MAXENT
block:      resb 2 * BLOCK             ; a copy's block; COPYDIR's list file
