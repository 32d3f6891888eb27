#!/usr/bin/env python3
"""Disk images and screen reading for the master boot program tests.

  bootdisk.py image IMG --size BYTES --boot-code BIN --probe BIN
                  [--entry IND:TYPE:START ...] [--sector LBA:TAG[:nosig] ...]
                  [--filter BIN [--hide-extensions] [--fail-lba LBA]]
      Writes a sparse raw disk image. The MBR is the 440-byte boot code, a zero
      disk signature, the partition entries (boot indicator and type in hex,
      start LBA; "-" leaves an entry empty) and 55AA. Each --sector writes the
      probe boot sector with the given tag byte (":nosig" clears its 55AA).
      With --filter, LBA 0 holds the int 13h filter sector and the MBR goes to
      LBA 1, from where the filter starts it.

  bootdisk.py screen QMP_SOCKET DUMP_FILE
      Saves the VGA text memory through QEMU's machine protocol (QMP) and prints
      the 80x25 text screen.
"""
import argparse
import json
import socket
import struct
import sys
import time

SECTOR = 512
ENTRY_SECTORS = 2048


def chs(lba):
    """CHS triple of an entry field: 255 heads, 63 sectors, saturated at 1023/254/63."""
    cylinder, rest = divmod(lba, 255 * 63)
    if cylinder > 1023:
        return bytes([254, 0xFF, 0xFF])
    head, sector = divmod(rest, 63)
    return bytes([head, ((cylinder >> 2) & 0xC0) | (sector + 1), cylinder & 0xFF])


def entry(field):
    if field == "-":
        return bytes(16)
    indicator, kind, start = field.split(":")
    start = int(start)
    end = start + ENTRY_SECTORS - 1
    return (bytes([int(indicator, 16)]) + chs(start) + bytes([int(kind, 16)]) + chs(end)
            + struct.pack("<II", start, ENTRY_SECTORS))


def image(args):
    boot_code = open(args.boot_code, "rb").read()
    if len(boot_code) != 440:
        sys.exit(f"boot code is {len(boot_code)} bytes, not 440")
    entries = (args.entry + ["-"] * 4)[:4]
    mbr = boot_code + bytes(6) + b"".join(entry(e) for e in entries) + b"\x55\xaa"
    probe = open(args.probe, "rb").read()
    with open(args.img, "wb") as disk:
        disk.truncate(args.size)
        mbr_lba = 0
        if args.filter:
            first = bytearray(open(args.filter, "rb").read())
            first[2] = 1 if args.hide_extensions else 0
            first[3:7] = struct.pack("<I", args.fail_lba)
            disk.write(first)
            mbr_lba = 1
        disk.seek(mbr_lba * SECTOR)
        disk.write(mbr)
        for field in args.sector:
            lba, tag, *flags = field.split(":")
            sector = bytearray(probe)
            sector[2] = ord(tag)
            if "nosig" in flags:
                sector[510:512] = b"\0\0"
            disk.seek(int(lba) * SECTOR)
            disk.write(sector)


def screen(args):
    qmp = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    qmp.settimeout(5)
    qmp.connect(args.socket)
    stream = qmp.makefile("rwb")

    def answer():
        while True:
            line = stream.readline()
            if not line:
                sys.exit("QMP connection closed")
            message = json.loads(line)
            if "return" in message or "error" in message or "QMP" in message:
                return message

    def execute(command, **arguments):
        stream.write(json.dumps({"execute": command, "arguments": arguments}).encode() + b"\n")
        stream.flush()
        reply = answer()
        if "error" in reply:
            sys.exit(f"{command}: {reply['error']}")

    answer()  # greeting
    execute("qmp_capabilities")
    execute("pmemsave", val=0xB8000, size=4000, filename=args.dump)
    qmp.close()
    memory = open(args.dump, "rb").read()
    chars = bytes(c if 32 <= c < 127 else 32 for c in memory[0::2])
    for row in range(25):
        print(chars[row * 80:(row + 1) * 80].decode().rstrip())


def main():
    parser = argparse.ArgumentParser()
    commands = parser.add_subparsers(dest="command", required=True)
    p = commands.add_parser("image")
    p.add_argument("img")
    p.add_argument("--size", type=int, required=True)
    p.add_argument("--boot-code", required=True)
    p.add_argument("--probe", required=True)
    p.add_argument("--entry", action="append", default=[])
    p.add_argument("--sector", action="append", default=[])
    p.add_argument("--filter")
    p.add_argument("--hide-extensions", action="store_true")
    p.add_argument("--fail-lba", type=int, default=0xFFFFFFFF)
    p = commands.add_parser("screen")
    p.add_argument("socket")
    p.add_argument("dump")
    args = parser.parse_args()
    image(args) if args.command == "image" else screen(args)


if __name__ == "__main__":
    main()
