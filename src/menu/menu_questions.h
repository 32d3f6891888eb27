/*
 * Pairs each prompt with the longest answer it takes, for the item tables and the asking code to
 * pass to askQuestion. The ranges and letters in a prompt only inform the user: the length is the
 * one limit set here, and the code that asks decides what an answer means.
 */
#pragma once
// The questions that the submenus ask on the message line, with their answer lengths.
#include "menu/menu_frame.h"

namespace vardock {

inline constexpr MenuQuestion askSourceDiskOrAll = {"enter source disk number (0 - 3 or A) ", 1};
inline constexpr MenuQuestion askDiskOrAll = {"enter disk number (0 - 3 or A) ", 1};
inline constexpr MenuQuestion askDisk = {"enter disk number (0 - 3) ", 1};
inline constexpr MenuQuestion askTargetType = {"enter target type, 'S' for sector, 'F' for file ", 1};
inline constexpr MenuQuestion askBackupType = {"enter backup type, 'S' for sector, 'F' for file ", 1};
inline constexpr MenuQuestion askSourceType = {
    "enter source type, 'O' for original, 'S' for sector, 'F' for file ", 1};
inline constexpr MenuQuestion askTrack0SourceType = {"enter source type, 'O' for original, 'F' for file ", 1};
// Two characters leave room for "10"; "A" needs only one.
inline constexpr MenuQuestion askTargetSector = {
    "enter target sector number (2 - 10), enter 'A' to auto-select ", 2};
inline constexpr MenuQuestion askBackupSector = {"enter backup sector number (2 - 10) ", 2};
// Eight characters is the limit for each file name asked here, so "TRACK0_A" just fits.
inline constexpr MenuQuestion askTargetFile = {"enter filename, enter 'A' to auto-select ", 8};
inline constexpr MenuQuestion askTargetFilename = {"enter target filename ", 8};
inline constexpr MenuQuestion askBackupFile = {"enter backup filename ", 8};
inline constexpr MenuQuestion askEntryNumber = {"enter partition table entry number (1 - 4) ", 1};
inline constexpr MenuQuestion askAttributeAction = {
    "enter action; (A)ctivate, (D)e-activate, (H)ide, (U)nhide, (Z)ap ", 1};

} // namespace vardock
