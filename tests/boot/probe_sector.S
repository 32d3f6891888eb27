# Test boot sector for the master boot program tests. Linked to run at 0000:7C00.
# Reports on the debug console (I/O port E9h) what it was handed, then halts:
#   BOOT<tag> p<n> dl=<DL> ind=<byte at DS:SI> ds=<DS>
# <tag> is the byte at offset 2 (the test sets it per sector, so it can tell the
# partition's first sector from the FAT32 backup), <n> is 1-4 when SI points at
# entry n of the table at 0000:07BE, "?" otherwise.

        .code16
        .text
        .globl  _start
_start:
        jmp     start
tag:    .byte   'A'

start:
        cld
        mov     %dl, %bl                # boot drive
        mov     (%si), %bh              # boot indicator, read through DS:SI as handed
        mov     %ds, %bp
        mov     %si, %cx
        xor     %ax, %ax
        mov     %ax, %ds

        mov     $text_boot, %si
        call    puts
        mov     tag, %al
        call    putc
        mov     $text_entry, %si
        call    puts
        mov     %cx, %ax
        sub     $0x7be, %ax
        test    $0xffcf, %ax            # 00h, 10h, 20h or 30h
        mov     $'?', %al
        jnz     1f
        mov     %cx, %ax
        sub     $0x7be, %ax
        shr     $4, %ax
        add     $'1', %al
1:      call    putc
        mov     $text_drive, %si
        call    puts
        mov     %bl, %al
        call    puthex
        mov     $text_indicator, %si
        call    puts
        mov     %bh, %al
        call    puthex
        mov     $text_ds, %si
        call    puts
        mov     %bp, %ax
        xchg    %al, %ah
        call    puthex
        xchg    %al, %ah
        call    puthex
        mov     $'\n', %al
        call    putc
halt:
        cli
        hlt
        jmp     halt

puts:                                   # DS:SI zero-terminated
        lodsb
        test    %al, %al
        jz      2f
        call    putc
        jmp     puts
2:      ret

puthex:                                 # AL as two hex digits
        push    %ax
        shr     $4, %al
        call    putdigit
        pop     %ax
putdigit:
        push    %ax
        and     $0x0f, %al
        add     $'0', %al
        cmp     $'9', %al
        jbe     3f
        add     $'a' - '0' - 10, %al
3:      call    putc
        pop     %ax
        ret

putc:
        push    %dx
        mov     $0xe9, %dx
        out     %al, %dx
        pop     %dx
        ret

text_boot:      .asciz  "BOOT"
text_entry:     .asciz  " p"
text_drive:     .asciz  " dl="
text_indicator: .asciz  " ind="
text_ds:        .asciz  " ds="

        .org    510
        .byte   0x55, 0xaa

        .section .note.GNU-stack, "", @progbits
