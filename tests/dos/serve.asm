; One turn of the DOSBox server loop of the DOS test suite (SERVE.COM).
;
; A DOSBox start costs about 0.65 s, a program run inside a running DOSBox
; a few milliseconds, so the suite keeps one DOSBox per test process and
; hands it one batch file per run. DOSBox keeps a cache of each mounted
; folder's names and does not see files the host creates after the mount,
; but it does read the current contents of names it knows. So the host and
; this program talk through files that exist from the start and are only
; ever replaced whole:
;   Y:\STATE.TXT  "R" written here: the previous run, batch file and all,
;                 is over and the next may be handed over
;   Y:\REQ.TXT    "1" written by the host once Y:\RUN.BAT holds the next
;                 run; set back to "0" here when the run is taken
; Before it ends (and the loop batch calls RUN.BAT) the verify flag is
; switched off, so a run never inherits it from the one before.
        org 100h
        mov dx, state
        mov si, ready
        call put
poll:   mov ax, 3D00h               ; open Y:\REQ.TXT for reading
        mov dx, req
        int 21h
        jc idle
        mov bx, ax
        mov ah, 3Fh
        mov cx, 1
        mov dx, buf
        int 21h
        mov ah, 3Eh
        int 21h
        cmp byte [buf], '1'
        je take
idle:   mov ah, 86h                 ; wait 1 ms (BIOS), so an idle DOSBox sleeps
        xor cx, cx
        mov dx, 1000
        int 15h
        jmp poll
take:   mov byte [buf], 0
        mov dx, req
        mov si, zero
        call put
        mov ax, 2E00h               ; verify off
        int 21h
        mov ax, 4C00h
        int 21h

; Writes the one byte at si as the whole contents of the file named at dx.
put:    mov ah, 3Ch
        xor cx, cx
        int 21h
        jc fail
        mov bx, ax
        mov ah, 40h
        mov cx, 1
        mov dx, si
        int 21h
        mov ah, 3Eh
        int 21h
        ret
fail:   mov ax, 4C01h
        int 21h

state   db 'Y:\STATE.TXT', 0
req     db 'Y:\REQ.TXT', 0
ready   db 'R'
zero    db '0'
buf     db 0
