#pragma once
// The colour attributes of the program's text, named after what they mark. Every colour the
// program shows is one of these.
#include <cstdint>

#include "ui/screen.h"

namespace vardock::colors {

// Grey on black: ordinary text.
inline constexpr std::uint8_t normal = normalAttribute;
// Bright red on black: "! Error" and the help page's caution.
inline constexpr std::uint8_t error = colorAttribute(12, 0);
// Yellow on black: what stands out, such as "Press a key ...", an answer as it is typed, the
// help page's keywords, the "-" of an item that works on backups too, the boot indicators of
// the MBR display.
inline constexpr std::uint8_t emphasis = colorAttribute(14, 0);
// Bright white on black: a menu item's key, the editor's field being asked, the volume bytes
// of the MBR display.
inline constexpr std::uint8_t bright = colorAttribute(15, 0);
// Blue on grey: the "Vardock, version ..." banner.
inline constexpr std::uint8_t banner = colorAttribute(1, 7);
// Light magenta on black: the attribute pairs on the help page.
inline constexpr std::uint8_t attributeSyntax = colorAttribute(13, 0);
// Grey on blue: the menu's title and footer bars, the captions of a partition table.
inline constexpr std::uint8_t bar = colorAttribute(7, 1);
// Light cyan on blue: the title of a partition table ("cur", "new") before its captions.
inline constexpr std::uint8_t tableTitle = colorAttribute(11, 1);
// Yellow on blue: the editor's key line.
inline constexpr std::uint8_t keyLine = colorAttribute(14, 1);
// Cyan on black: a menu's title.
inline constexpr std::uint8_t menuTitle = colorAttribute(3, 0);
// Blue on black: the keyword of a submenu item.
inline constexpr std::uint8_t menuKeyword = colorAttribute(1, 0);
// The disk indicator's digits: green for a present disk and red for an absent one; bright
// green and bright red for the disk a question has chosen.
inline constexpr std::uint8_t diskPresent = colorAttribute(2, 0);
inline constexpr std::uint8_t diskAbsent = colorAttribute(4, 0);
inline constexpr std::uint8_t diskChosen = colorAttribute(10, 0);
inline constexpr std::uint8_t diskChosenAbsent = colorAttribute(12, 0);

} // namespace vardock::colors
