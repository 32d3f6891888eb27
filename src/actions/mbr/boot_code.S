# Vardock master boot program: the first 440 bytes of a Master Boot Record.
#
# x86 real mode, GNU as (AT&T syntax). Linked to run at 0000:0600:
#   as --32 boot_code.S -o boot_code.o
#   ld -m elf_i386 -Ttext 0x600 -e _start boot_code.o -o boot_code.elf
#   objcopy -O binary -j .text boot_code.elf boot_code.bin
#
# The BIOS loads the sector to 0000:7C00 and jumps to it with DL = boot drive.
# The program
#   1. sets up segments and a stack, copies the whole sector to 0000:0600 and
#      continues there (the partition's boot sector is loaded to 0000:7C00);
#   2. checks the four partition entries: exactly one boot indicator 80h, all
#      others 00h, otherwise "Invalid partition table";
#   3. reads the active partition's first sector to 0000:7C00, five attempts
#      with a disk reset between attempts;
#   4. if that fails on a FAT32 partition (type 0Bh/0Ch), reads the FAT32
#      backup boot sector (partition start + 6) the same way;
#   5. if reading failed: "Error loading operating system";
#   6. if the sector does not end in 55h AAh: "Missing operating system";
#   7. jumps to 0000:7C00 with DL = boot drive and DS:SI = the active entry
#      in the relocated table (0000:07BE + 16 * index).
# Errors print with int 10h AH=0Eh and then halt (cli; hlt), never jumping to
# loaded code.
#
# How sectors are read: the partition entry's 32-bit LBA start is the one
# address used. When the BIOS has the extended disk services (int 13h AH=41h
# answers BX=AA55h with bit 0 of CX set), every read is an AH=42h read with a
# disk address packet, whatever the entry's CHS fields say: those are often
# saturated (1023/254/63) or written for another geometry, the LBA field is
# what partitioning tools keep exact. Without the extensions the LBA is
# converted to cylinder/head/sector with the drive geometry the BIOS reports
# (int 13h AH=08h), because that is the geometry AH=02h reads use; a sector
# past cylinder 1023 then cannot be read and counts as a read error. The same
# conversion serves the FAT32 backup sector, which has no CHS field of its own.
#
# Uses 386 instructions (32-bit registers for LBA arithmetic).
#
# Layout of the 440-byte image:
#   offset 0 ...        code and its variables, zero padding
#   TEXTS_AT ... 436    the three zero-terminated texts, ending at 436
#   437, 438, 439       low bytes of the addresses of the texts "Invalid
#                       partition table", "Error loading operating system",
#                       "Missing operating system"; the code finds its texts
#                       through these bytes.
# The assembler refuses (".org" moving backwards) when code runs into the
# texts or the texts into the address bytes.

        .set    BASE, 0x0600            # where the program runs
        .set    LOAD, 0x7c00            # where the BIOS loads it / where the partition's sector goes
        .set    TABLE, BASE + 446       # relocated partition table
        .set    SIGNATURE, LOAD + 510   # 55h AAh of the loaded sector
        .set    ATTEMPTS, 5
        .set    TEXTS_SIZE, 80          # the three texts with their terminators
        .set    TEXTS_AT, 437 - TEXTS_SIZE
        .set    TEXTS_PAGE, (BASE + TEXTS_AT) >> 8  # high address byte of every text
        .if     ((BASE + 436) >> 8) - TEXTS_PAGE
        .error  "the texts must share one high address byte"
        .endif

        .code16
        .text
        .globl  _start
_start:
        cli
        xor     %ax, %ax
        mov     %ax, %ss
        mov     $LOAD, %sp
        mov     %ax, %ds
        mov     %ax, %es
        sti
        cld
        mov     %sp, %si                # copy 512 bytes from 0000:7C00 to 0000:0600
        mov     $BASE, %di
        mov     $256, %cx
        rep movsw
        ljmp    $0, $relocated          # also sets CS = 0 (some BIOSes enter at 07C0:0000)

relocated:
        mov     %dl, drive

        # Find the single active entry; BP points at it.
        mov     $TABLE, %si
        xor     %bp, %bp
        mov     $4, %cl                 # CX is 0 after rep movsw
check_entry:
        mov     (%si), %al
        test    %al, %al
        jz      next_entry
        cmp     $0x80, %al
        jne     invalid_table           # neither 00h nor 80h
        test    %bp, %bp
        jnz     invalid_table           # a second active entry
        mov     %si, %bp
next_entry:
        add     $16, %si
        loop    check_entry
        test    %bp, %bp
        jnz     found_active            # else no active entry

invalid_table:
        mov     text_invalid_table, %al
        jmp     print_and_halt
load_error:
        mov     text_load_error, %al
        jmp     print_and_halt
missing_os:
        mov     text_missing_os, %al
print_and_halt:
        mov     $TEXTS_PAGE, %ah
        mov     %ax, %si
print_next:
        lodsb
        test    %al, %al
        jz      halt
        mov     $0x0e, %ah
        mov     $0x0007, %bx            # page 0, grey
        int     $0x10
        jmp     print_next
halt:
        cli
        hlt
        jmp     halt

found_active:
        # Extended disk services present?
        mov     $0x41, %ah
        mov     $0x55aa, %bx
        mov     drive, %dl
        int     $0x13
        jc      no_extensions
        cmp     $0xaa55, %bx
        jne     no_extensions
        test    $1, %cl
        jz      no_extensions
        incb    extended
        jmp     load_partition

no_extensions:
        # Geometry for LBA to CHS conversion.
        mov     $0x08, %ah
        mov     drive, %dl
        xor     %di, %di                # ES:DI = 0:0 guards against BIOS bugs
        int     $0x13
        jc      load_error
        push    %ds                     # AH=08h may change ES
        pop     %es
        and     $0x3f, %cl              # sectors per track
        jz      load_error
        mov     %cl, sectors
        movzbw  %dh, %ax                # highest head number
        inc     %ax
        mov     %ax, heads

load_partition:
        mov     8(%bp), %eax            # partition start (LBA)
        call    read_sector
        jnc     loaded
        mov     4(%bp), %cl             # FAT32 (0Bh, 0Ch): try the backup boot sector
        sub     $0x0b, %cl
        cmp     $1, %cl
        ja      load_error
        add     $6, %eax                # EAX survives read_sector
        call    read_sector
        jc      load_error

loaded:
        cmpw    $0xaa55, SIGNATURE
        jne     missing_os
        mov     %bp, %si                # DS:SI = active entry
        mov     drive, %dl
        ljmp    $0, $LOAD

# Read sector EAX (LBA) of the boot drive to 0000:7C00.
# Up to ATTEMPTS tries, resetting the disk after each failed one.
# Returns CF clear on success; all registers preserved.
read_sector:
        mov     $ATTEMPTS, %di
read_attempt:
        pushal
        mov     %sp, %bp                # to drop the disk address packet
        cmpb    $0, extended
        je      read_chs
        pushl   $0                      # disk address packet, built on the stack:
        pushl   %eax                    #   LBA (64 bit)
        push    %ds                     #   buffer segment 0
        push    $LOAD                   #   buffer offset
        push    $1                      #   sector count
        push    $0x10                   #   packet size 16, reserved 0
        mov     %sp, %si                # DS:SI = packet (DS = SS = 0)
        mov     $0x42, %ah
        jmp     read_call
read_chs:
        xor     %edx, %edx
        movzbl  sectors, %ecx
        div     %ecx                    # EAX = track, EDX = sector - 1
        mov     %dl, %cl
        inc     %cl                     # CL bits 5-0 = sector
        xor     %dx, %dx                # EDX < 64 before this, so EDX = 0 now
        divl    heads                   # EAX = cylinder, EDX = head
        cmp     $1023, %eax
        ja      read_failed             # beyond what CHS can address
        mov     %dl, %dh                # DH = head
        mov     %al, %ch                # CH = cylinder bits 7-0
        shl     $6, %ah
        or      %ah, %cl                # CL bits 7-6 = cylinder bits 9-8
        mov     $LOAD, %bx              # ES:BX = buffer
        mov     $0x0201, %ax            # read one sector
read_call:
        mov     drive, %dl
        int     $0x13
        jnc     read_done
read_failed:
        xor     %ah, %ah                # reset the disk
        mov     drive, %dl
        int     $0x13
        stc
read_done:
        mov     %bp, %sp
        popal                           # keeps the flags
        jnc     read_return
        dec     %di                     # keeps CF set
        jnz     read_attempt
read_return:
        ret

# Variables (zero in the image, set at run time in the relocated copy).
drive:      .byte 0                     # boot drive as the BIOS handed it
extended:   .byte 0                     # 1 when int 13h AH=42h is usable
sectors:    .byte 0                     # sectors per track (CHS reads only)
heads:      .long 0                     # number of heads (CHS reads only)

        .org    TEXTS_AT
texts:
invalid_table_text:
        .asciz  "Invalid partition table"
load_error_text:
        .asciz  "Error loading operating system"
missing_os_text:
        .asciz  "Missing operating system"

        .org    437
text_invalid_table:
        .byte   (BASE + TEXTS_AT + (invalid_table_text - texts)) & 0xff
text_load_error:
        .byte   (BASE + TEXTS_AT + (load_error_text - texts)) & 0xff
text_missing_os:
        .byte   (BASE + TEXTS_AT + (missing_os_text - texts)) & 0xff

        .section .note.GNU-stack, "", @progbits
