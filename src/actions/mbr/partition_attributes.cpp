/*
 * Edits the boot indicators and type bytes of the four partition-table entries inside an MBR image
 * held in memory; the disk itself is not touched here. The two bytes of each entry are copied into
 * an Attributes value, the changes run over that copy in request order, and the result goes back
 * into the image in one step. Later changes therefore see what earlier ones did to the same entry.
 * Zaps run in a second pass directly on the image, after the copy has been stored.
 */
#include "actions/mbr/partition_attributes.h"

#include <array>
#include <cstdint>
#include <vector>

#include "core/exit.h"
#include "disk/partition_table.h"
#include "core/text.h"

namespace vardock {

namespace {

constexpr std::uint8_t activeIndicator = 0x80;
constexpr std::uint8_t inactiveIndicator = 0x00;
constexpr std::uint8_t hiddenBit = 0x10;
constexpr int typeByte = 4;

// The boot indicators and types of the four entries, changed one by one before they go back
// into the image.
struct Attributes {
    std::array<std::uint8_t, 4> bootIndicator{};
    std::array<std::uint8_t, 4> type{};
};

// Index 0 to 3, not the entry number 1 to 4: index 1 gives 446 + 16 = 462, the start of entry 2.
std::size_t entryOffset(std::size_t index) { return partitionTableOffset + partitionEntryLength * index; }

Attributes attributesOf(const SectorBuffer& image) {
    Attributes a;
    for (std::size_t i = 0; i < 4; ++i) {
        // The casts keep bytes from 80h up positive where char is signed; otherwise type 83h would
        // compare as negative and miss the 20h limit in applyChange.
        a.bootIndicator[i] = static_cast<std::uint8_t>(image[entryOffset(i)]);
        a.type[i] = static_cast<std::uint8_t>(image[entryOffset(i) + typeByte]);
    }
    return a;
}

void storeAttributes(SectorBuffer& image, const Attributes& a) {
    for (std::size_t i = 0; i < 4; ++i) {
        image[entryOffset(i)] = static_cast<char>(a.bootIndicator[i]);
        image[entryOffset(i) + typeByte] = static_cast<char>(a.type[i]);
    }
}

// Types 01h-0Fh are visible and 10h-1Fh hidden: hiding sets the high digit to 1, un-hiding
// sets it to 0, so 10h un-hides to 00h and the entry counts as empty from then on.
bool isVisible(std::uint8_t type) { return type >= 0x01 && type <= 0x0F; }
bool canUnhide(std::uint8_t type) { return type >= 0x10 && type <= 0x1F; }

// The entry of a change as an index 0 to 3.
std::size_t indexOf(const AttributeChange& change) { return static_cast<std::size_t>(change.entry - 1); }

void report(Run& run, const AttributeChange& change, const std::string& what) {
    run.screen.printLine("Partition " + std::to_string(change.entry) + what);
}

void unhide(Run& run, Attributes& a, const AttributeChange& change) {
    // Callers test canUnhide first, so the subtraction stays in range: 17h becomes 07h, whereas
    // 07h would wrap to F7h.
    a.type[indexOf(change)] = static_cast<std::uint8_t>(a.type[indexOf(change)] - hiddenBit);
    report(run, change, " set un-Hidden");
}

void deactivate(Run& run, Attributes& a, const AttributeChange& change) {
    a.bootIndicator[indexOf(change)] = inactiveIndicator;
    report(run, change, " set in-Active");
}

// The screen's line says the type is unknown; the report says which it is and what changes it.
void tellUnknownType(Run& run, const AttributeChange& change, std::uint8_t type) {
    if (run.failureReport == nullptr) return;
    run.failureReport->refusalCause("entry " + std::to_string(change.entry) + " is of type " + hexByte(type) +
                                    "h, which attribute changes do not know (they know 01h-1Fh); the partition-table "
                                    "editor sets its boot indicator and type");
}

void leaveUnchanged(Run& run, const AttributeChange& change) {
    report(run, change, " attribute not changed");
    raiseExitLevel(run, 1);
}

void applyChange(Run& run, Attributes& a, const AttributeChange& change) {
    // Holds the type as it was before this change. change.entry must be 1 to 4 here, because it
    // indexes the four-element arrays directly.
    const std::uint8_t type = a.type[indexOf(change)];
    if (type == 0x00) {
        run.screen.printLine("- Entry " + std::to_string(change.entry) +
                             " does not contain a partition entry, no attribute changed");
        raiseExitLevel(run, 2);
        return;
    }
    // With 00h and 20h upwards turned away, the switch sees only 01h-1Fh, where each type is
    // either visible or hidden.
    if (type >= 0x20) {
        run.screen.printLine("- Entry " + std::to_string(change.entry) +
                             " contains an unknown partition type, no attribute changed");
        tellUnknownType(run, change, type);
        raiseExitLevel(run, 2);
        return;
    }
    switch (change.action) {
    case AttributeAction::activate:
        // Other entries keep their boot indicators.
        a.bootIndicator[indexOf(change)] = activeIndicator;
        report(run, change, " set Active");
        // Activating a hidden entry also un-hides it, so type 17h ends as 07h with 80h as its boot
        // indicator, and two lines are printed.
        if (canUnhide(type)) unhide(run, a, change);
        break;
    case AttributeAction::deactivate:
        deactivate(run, a, change);
        break;
    case AttributeAction::hide:
        if (isVisible(type)) {
            a.type[indexOf(change)] = static_cast<std::uint8_t>(type + hiddenBit);
            report(run, change, " set Hidden");
        } else {
            leaveUnchanged(run, change);
        }
        // Runs even if the type was already hidden: such an entry loses a nonzero boot indicator
        // although exit level 1 was raised just before.
        if (a.bootIndicator[indexOf(change)] != inactiveIndicator) deactivate(run, a, change);
        break;
    case AttributeAction::unhide:
        if (canUnhide(type)) {
            unhide(run, a, change);
        } else {
            leaveUnchanged(run, change);
        }
        break;
    // Not reached from applyPartitionAttributes, which filters zaps out before calling.
    case AttributeAction::zap:
        break;
    }
}

} // namespace

void applyPartitionAttributes(Run& run, SectorBuffer& image, const std::vector<AttributeChange>& changes) {
    Attributes working = attributesOf(image);
    for (const AttributeChange& change : changes) {
        if (change.action != AttributeAction::zap) applyChange(run, working, change);
    }
    // Must come before the zaps: stored afterwards, the old boot indicator and type would reappear
    // in a cleared entry.
    storeAttributes(image, working);
    for (const AttributeChange& change : changes) {
        if (change.action != AttributeAction::zap) continue;
        // Replaces the entry with as many zero bytes as it had, so the image keeps its length. No
        // type check applies, so empty and unknown entries can be zapped too.
        image.replace(entryOffset(indexOf(change)), partitionEntryLength, partitionEntryLength, '\0');
        report(run, change, " zapped");
    }
}

} // namespace vardock
