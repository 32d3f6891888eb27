#include "actions/mbr/partition_attributes.h"

#include <array>
#include <cstdint>
#include <vector>

#include "core/exit.h"
#include "disk/partition_table.h"

namespace vardock {

namespace {

constexpr std::uint8_t activeIndicator = 0x80;
constexpr std::uint8_t inactiveIndicator = 0x00;
constexpr std::uint8_t hiddenBit = 0x10;
constexpr int typeByte = 4;

// The boot indicators and types of the four entries, changed pair by pair before they go back
// into the image.
struct Attributes {
    std::array<std::uint8_t, 4> bootIndicator{};
    std::array<std::uint8_t, 4> type{};
};

std::size_t entryOffset(std::size_t index) { return partitionTableOffset + partitionEntryLength * index; }

Attributes attributesOf(const SectorBuffer& image) {
    Attributes a;
    for (std::size_t i = 0; i < 4; ++i) {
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

struct Pair {
    char letter;
    char digit;
    std::size_t index;  // entry 0 to 3
};

std::vector<Pair> pairsOf(const std::string& attributeSpec) {
    std::vector<Pair> pairs;
    for (std::size_t i = 0; i + 1 < attributeSpec.size(); i += 2) {
        const char digit = attributeSpec[i + 1];
        if (digit < '1' || digit > '4') continue;
        pairs.push_back({attributeSpec[i], digit, static_cast<std::size_t>(digit - '1')});
    }
    return pairs;
}

void report(Run& run, const Pair& pair, const std::string& change) {
    run.screen.printLine(std::string("Partition ") + pair.digit + change);
}

void unhide(Run& run, Attributes& a, const Pair& pair) {
    a.type[pair.index] = static_cast<std::uint8_t>(a.type[pair.index] - hiddenBit);
    report(run, pair, " set un-Hidden");
}

void deactivate(Run& run, Attributes& a, const Pair& pair) {
    a.bootIndicator[pair.index] = inactiveIndicator;
    report(run, pair, " set in-Active");
}

void leaveUnchanged(Run& run, const Pair& pair) {
    report(run, pair, " attribute not changed");
    raiseExitLevel(run, 1);
}

void applyPair(Run& run, Attributes& a, const Pair& pair) {
    const std::uint8_t type = a.type[pair.index];
    if (type == 0x00) {
        run.screen.printLine(std::string("- Entry ") + pair.digit +
                             " does not contain a partition entry, no attribute changed");
        raiseExitLevel(run, 2);
        return;
    }
    if (type >= 0x20) {
        run.screen.printLine(std::string("- Entry ") + pair.digit +
                             " contains an unknown partition type, no attribute changed");
        raiseExitLevel(run, 2);
        return;
    }
    switch (pair.letter) {
    case 'A':
        // Other entries keep their boot indicators.
        a.bootIndicator[pair.index] = activeIndicator;
        report(run, pair, " set Active");
        if (canUnhide(type)) unhide(run, a, pair);
        break;
    case 'D':
        deactivate(run, a, pair);
        break;
    case 'H':
        if (isVisible(type)) {
            a.type[pair.index] = static_cast<std::uint8_t>(type + hiddenBit);
            report(run, pair, " set Hidden");
        } else {
            leaveUnchanged(run, pair);
        }
        if (a.bootIndicator[pair.index] != inactiveIndicator) deactivate(run, a, pair);
        break;
    case 'U':
        if (canUnhide(type)) {
            unhide(run, a, pair);
        } else {
            leaveUnchanged(run, pair);
        }
        break;
    default:
        break;
    }
}

} // namespace

void applyPartitionAttributes(Run& run, SectorBuffer& image, const std::string& attributeSpec) {
    const std::vector<Pair> pairs = pairsOf(attributeSpec);
    Attributes working = attributesOf(image);
    for (const Pair& pair : pairs) {
        if (pair.letter != 'Z') applyPair(run, working, pair);
    }
    storeAttributes(image, working);
    for (const Pair& pair : pairs) {
        if (pair.letter != 'Z') continue;
        image.replace(entryOffset(pair.index), partitionEntryLength, partitionEntryLength, '\0');
        report(run, pair, " zapped");
    }
}

} // namespace vardock
