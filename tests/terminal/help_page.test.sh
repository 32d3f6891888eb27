#!/usr/bin/env bash
# The help page of /? in an 80x50 terminal: lines 1 to 48 with their colours on the alternate
# screen, the cursor on row 49, any key (a cursor key here) leaving it; in an 80x25 terminal
# the page as lines on the normal screen, and in an 80x23 one a clear notice.
set -euo pipefail
source "$(dirname "$0")/tmux_lib.sh" "$1"

make_image "$WORK/disk.img" 1048576 ""

read -r -d '' EXPECTED <<'TEXT' || true
syntax:     Vardock.exe /action /DSK:n /SEC:n /FIL:filename
        or  Vardock.exe /PTM:XyXyXyXy /DSK:n /SEC:n /FIL:filename
        action can be :
  BCK - Backup mbr, RST - restore mbr, VFY - verify mbr
  CHK - check if backup sectors are free for auto-select
  LST - list sectors used for backup
  CLR - clear sectors used for backup
  ST0 - save track 0 to file
  RT0 - restore track 0 from file, VT0 - verify track0 from file
  WT0 - wipe track 0
  CT0 - clean track 0 (wipe track 0 except MBR)
 *DT0 - dump track 0 to plain text file
  NEW - write blank mbr backup file
 *DSP - display mbr, *DMP - dump MBR to plain text file
 *WPE - wipe entire mbr
 *BPT - blank partition table, leaves bootcode
 *WBC - blank bootcode, leaves partition table
 *RBC - write/refresh bootcode, leaves partition table
 *ZVB - zap Volume Bytes (Windows NT/2K/XP only)
  RVB - restore Volume Bytes (Windows NT/2K/XP only)
  SIG - write signature bytes (to disk only)
 *EPT - edit mbr partition table
syntax for /PTM :
 *PTM:XyXyXyXy - change partition attribute (X) for partition (y)
  where X=A (activate), D (de-activate), H (hide), U (un-hide) or Z (zap)
  where y=partition number (1-4). Max 4 actions, also for backups

  /DSK:n   select drive n,
           where n=0,1,2,3 or A for All (A only valid for Backup and List)
  /SEC[:n] force/select sector for backup/restore,
           where n=2 - 10
  /FIL[:x] filename for backup/restore action to/from file,
           max. 8 characters, no extension. default filename=MBR_BACK
- CAUTION: All actions are performed WITHOUT confirmation.
- If /FIL or /SEC is not entered, the requested action
  is performed on the mbr for the selected disk.
- The Bootcode for the /RBC option is Wintel only,
  LILO code will be overwritten.
- If a mbr backup-file already exists it will be overwritten.
- Options marked '*' can also be executed for any backup type.
- Commandline arguments can be used in any order.
  The command-line separators ('/' and ':') MUST be used.

Type 'Vardock.exe' without parameters to use the menu
Please check the manual for details and distribution notes
TEXT

start_terminal 50
run_vardock --disk 0=disk.img "/?"
wait_for "Support Forums. Detailed contact information can be found in the manual."
alternate_screen_on || fail "the help page is not on the alternate screen"

row1=$(row 1)
case "$row1" in
    "Vardock, version 2.2.100. "?*) ;;
    *) fail "line 1 is '$row1'" ;;
esac
expect_cells 1 1 "$row1" 1 7
expect_cells 1 $((${#row1} + 1)) " " 7 0
diff <(screen | sed -n '2,46p' | sed 's/ *$//') <(printf '%s\n' "$EXPECTED") >&2 || fail "lines 2 to 46 differ"
[ -n "$(row 47)" ] || fail "line 47 is empty"
[ "$(row 48)" = "Support Forums. Detailed contact information can be found in the manual." ] || fail "line 48"
[ -z "$(row 49)" ] && [ -z "$(row 50)" ] || fail "rows 49 and 50 are not empty"
[ "$(tm display-message -p -t "$PANE" '#{cursor_y}')" = "48" ] || fail "the cursor is not on row 49"

# Colours of the runs.
expect_cells 2 1 "syntax:     Vardock.exe /" 7 0
expect_cells 2 26 "action" 14 0
expect_cells 2 32 " /DSK:n" 7 0
expect_cells 3 26 "PTM:XyXyXyXy" 13 0
expect_cells 5 3 "BCK" 14 0
expect_cells 5 6 " - Backup mbr, " 7 0
expect_cells 5 21 "RST" 14 0
expect_cells 5 40 "VFY" 14 0
expect_cells 13 1 " *" 7 0
expect_cells 13 3 "DT0" 14 0
expect_cells 15 22 "*" 7 0
expect_cells 15 23 "DMP" 14 0
expect_cells 24 12 "/PTM" 13 0
expect_cells 25 3 "PTM:XyXyXyXy" 13 0
expect_cells 26 9 "X" 13 0
expect_cells 26 10 "=A (activate)" 7 0
expect_cells 27 9 "y" 13 0
expect_cells 35 1 "- " 7 0
expect_cells 35 3 "CAUTION:" 12 0
expect_cells 35 11 " All actions" 7 0

press Down
expect_exit 0
alternate_screen_on && fail "the alternate screen is still on"
wait_for "End"
screen | grep -qF "syntax:" && fail "the help page was left on the normal screen"

# An 80x25 terminal is shorter than the page: the page is written as lines on the normal
# screen, and any key leaves it.
start_terminal 25
run_vardock --disk 0=disk.img "/?"
wait_for "Support Forums. Detailed contact information can be found in the manual."
alternate_screen_on && fail "a page written as lines went to the alternate screen"
press F5
expect_exit 0
wait_for "End"

# An 80x23 terminal is too small for any page: a notice; only Esc leaves it.
start_terminal 23
run_vardock --disk 0=disk.img "/?"
wait_for "This page needs a terminal of at least 80x24"
press F5
sleep 0.5
screen | grep -q "^EXIT$RUNS=" && fail "F5 acted while the terminal was too small"
press Escape
expect_exit 0
wait_for "End"
echo "PASS"
