# Test first sector that puts a filter in front of the BIOS disk services and then
# starts the master boot program stored in the disk's second sector (LBA 1).
# Lets the tests see how the master boot program copes with a BIOS without the
# extended disk services and with sectors that cannot be read.
#
# Settings (patched by the test):
#   offset 2     bit 0 set: int 13h AH=41h and AH=42h fail (no extended services)
#   offset 3-6   LBA whose AH=42h reads fail (FFFFFFFFh: none)
#
# Runs at 0000:7C00, moves itself to 0000:8000, clear of everything the master
# boot program uses (0000:0600-07FF, the stack below 0000:7C00, 0000:7C00-7DFF).

        .code16
        .text
        .globl  _start
_start:
        jmp     start
flags:    .byte 0
fail_lba: .long 0xffffffff

start:
        cli
        xor     %ax, %ax
        mov     %ax, %ss
        mov     $0x7c00, %sp
        mov     %ax, %ds
        mov     %ax, %es
        cld
        mov     %sp, %si
        mov     $0x8000, %di
        mov     $256, %cx
        rep movsw
        ljmp    $0, $relocated

relocated:
        mov     0x13 * 4, %eax          # install the filter
        mov     %eax, bios_int13
        movw    $filter, 0x13 * 4
        movw    $0, 0x13 * 4 + 2
        sti
        push    %dx
        mov     $0x0201, %ax            # LBA 1 = cylinder 0, head 0, sector 2
        mov     $0x7c00, %bx
        mov     $0x0002, %cx
        xor     %dh, %dh
        int     $0x13
        pop     %dx
        jc      halt
        ljmp    $0, $0x7c00
halt:
        cli
        hlt
        jmp     halt

filter:
        cmp     $0x41, %ah
        je      extensions_check
        cmp     $0x42, %ah
        jne     pass
        testb   $1, %cs:flags
        jnz     fail
        push    %eax
        mov     8(%si), %eax            # LBA in the disk address packet at DS:SI
        cmp     %cs:fail_lba, %eax
        pop     %eax
        je      fail
pass:
        ljmp    *%cs:bios_int13
extensions_check:
        testb   $1, %cs:flags
        jz      pass
fail:
        mov     $0x01, %ah
        sti
        stc
        lret    $2

bios_int13: .long 0

        .org    510
        .byte   0x55, 0xaa

        .section .note.GNU-stack, "", @progbits
