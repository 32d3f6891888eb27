/*
 * Judges planned sector writes against what the disk holds now, and builds the line that refuses
 * them. reviewWrites first drops the writes that change nothing, then passes the rest through the
 * guards, which fill the guarded list, and through the warning checks, which fill the warnings.
 * Guards cover GPT areas, foreign partition tables, partitions in use and their table entries;
 * warnings cover boot code, the protective entry and volumes reached by the writes. Nothing is
 * written to the disk here, and refusalLine turns the guarded list into text for the user.
 */
#include "disk/write_rules.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "disk/kernel_partition_rules.h"
#include "disk/probed_signatures.h"

namespace vardock {

namespace {

// Bytes 440 to 445 hold the disk signature and the table starts at 446, so a change to those alone
// does not count as new boot code.
constexpr int bootCodeBytes = 440;
constexpr int tableOffset = 446;
constexpr int entryLength = 16;

// The writes that change what their sector holds now (an unreadable sector counts as changed).
std::vector<const PlannedSector*> changingWrites(const DiskFacts& disk, const std::vector<PlannedSector>& writes) {
    // These pointers lead into writes, which must stay unchanged as long as they are used.
    std::vector<const PlannedSector*> changing;
    for (const PlannedSector& w : writes) {
        SectorBytes now {};
        if (!disk.read(w.lba, now.data()) || now != w.data) changing.push_back(&w);
    }
    return changing;
}

// "sector 10" or "sectors 2-63", counted from 1 as track 0's sectors are.
std::string sectorSpan(const std::vector<std::uint64_t>& lbas) {
    // The list must not be empty, as both iterators are dereferenced. Only the ends are told: LBAs
    // 1 and 5 give "sectors 2-6", even when those between are not written.
    const auto [low, high] = std::minmax_element(lbas.begin(), lbas.end());
    if (*low == *high) return "sector " + std::to_string(*low + 1);
    return "sectors " + std::to_string(*low + 1) + "-" + std::to_string(*high + 1);
}

void addOnce(std::vector<std::string>& list, const std::string& text) {
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

// Gathers the valid areas under every layout listed for the disk; reviewWrites takes a list that
// is not empty as the sign of a valid GPT.
std::vector<DiskArea> gptAreasOf(const DiskFacts& disk) {
    std::vector<DiskArea> areas;
    for (unsigned layout : disk.gptLayouts) {
        for (DiskArea& area : validGptAreas(disk.read, disk.sectors, layout)) areas.push_back(std::move(area));
    }
    return areas;
}

// When a sector is planned twice, the later write wins.
std::map<std::uint64_t, SectorBytes> replacedSectors(const std::vector<PlannedSector>& writes) {
    std::map<std::uint64_t, SectorBytes> replaced;
    for (const PlannedSector& w : writes) replaced[w.lba] = w.data;
    return replaced;
}

// The new first sector, when the writes give one.
const PlannedSector* firstSectorWrite(const std::vector<const PlannedSector*>& changing) {
    // Only changing writes are searched, so a first sector rewritten with the bytes it already
    // holds gives nullptr too.
    const auto found = std::find_if(changing.begin(), changing.end(), [](const PlannedSector* w) { return w->lba == 0; });
    return found == changing.end() ? nullptr : *found;
}

// True when an EEh entry of the old first sector is gone or altered in the new one.
bool protectiveEntryChanges(const std::uint8_t* before, const std::uint8_t* after) {
    for (int slot = 0; slot < 4; ++slot) {
        // Slot 3 starts at 446 + 3 * 16 = 494, with its type byte at 498. Entries are compared
        // slot by slot, so one moved to another slot counts as changed.
        const int at = tableOffset + slot * entryLength;
        if (before[at + 4] != protectiveGptType) continue;
        if (std::memcmp(before + at, after + at, entryLength) != 0) return true;
    }
    return false;
}

// True for an area filled with one value, such as zero bytes, which holds no boot code worth a
// warning.
bool uniformBytes(const std::uint8_t* bytes, int length) {
    return std::all_of(bytes, bytes + length, [&](std::uint8_t b) { return b == bytes[0]; });
}

bool contains(const std::uint8_t* bytes, int length, const char* text) {
    const std::size_t n = std::strlen(text);
    // A match must lie wholly within length, so text that runs past the end is not found and the
    // bytes need no terminator.
    for (int i = 0; i + static_cast<int>(n) <= length; ++i) {
        if (std::memcmp(bytes + i, text, n) == 0) return true;
    }
    return false;
}

void guardGpt(const std::vector<DiskArea>& areas, const std::vector<const PlannedSector*>& changing, WriteReview& review) {
    for (const DiskArea& area : areas) {
        const bool hit = std::any_of(changing.begin(), changing.end(), [&](const PlannedSector* w) { return area.holds(w->lba); });
        if (hit) addOnce(review.guarded, area.what + " (" + area.byteRange() + ")");
    }
}

void guardPartitionsInUse(const DiskFacts& disk, const std::vector<const PlannedSector*>& changing, WriteReview& review) {
    for (const PartitionInUse& p : disk.inUse) {
        std::vector<std::uint64_t> inside;
        for (const PlannedSector* w : changing) {
            // Testing the start first keeps the subtraction from going below zero, and subtracting
            // avoids a sum that could overflow. With start 2048 and size 100, sector 2147 is
            // inside and 2148 is not.
            if (w->lba >= p.start && w->lba - p.start < p.size) inside.push_back(w->lba);
        }
        if (inside.empty()) continue;
        // Number 0 stands for the device as a whole, in use without a partition.
        const std::string what = p.number == 0 ? "the device, which is " : "partition " + std::to_string(p.number) + ", which is ";
        addOnce(review.guarded, sectorSpan(inside) + " of " + what + p.reason);
    }
}

// Whether the kernel, reading the table after the writes, would lose the partition in use,
// move its start or make it smaller than it has it now.
bool takesAwayFrom(const PartitionsOnDisk& after, const PartitionInUse& p) {
    const auto found = std::find_if(after.partitions.begin(), after.partitions.end(),
                                    [&](const KernelPartition& k) { return k.number == p.number; });
    // A partition that keeps its start and only grows passes.
    return found == after.partitions.end() || found->start != p.start || found->size < p.size;
}

// A partition table that Vardock does not edit is kept like a GPT: its label sectors.
void guardForeignTables(const DiskFacts& disk, const std::vector<const PlannedSector*>& changing, WriteReview& review) {
    for (const ProbedSignature& table : disk.probed) {
        if (!isForeignTable(table)) continue;
        const LabelSectors label = labelSectorsOf(table);
        const bool hit = std::any_of(changing.begin(), changing.end(), [&](const PlannedSector* w) { return label.holds(w->lba); });
        if (hit) addOnce(review.guarded, "the " + table.name + " partition table (" + label.byteRange() + ")");
    }
}

// Compares the tables as read now with the same tables read through the planned writes, so that
// what counts is the state after all writes together, not any single one.
void guardTableEntriesInUse(const DiskFacts& disk, const std::vector<PlannedSector>& writes, bool validGpt,
                            const std::vector<DosEntry>& before, WriteReview& review) {
    if (disk.inUse.empty()) return;
    const SectorSource afterWrites = overlaid(disk.read, replacedSectors(writes));
    const std::vector<DosEntry> after = dosEntries(afterWrites, disk.logicalSectorSize);
    const bool protectiveBefore = std::any_of(before.begin(), before.end(), [](const DosEntry& e) { return e.type == protectiveGptType; });
    // The kernel reads a GPT behind a protective or hybrid MBR in place of the DOS entries.
    const DiskShape shape{disk.logicalSectorSize, disk.sectors};
    const PartitionsOnDisk kernelBefore = partitionsOnDisk(disk.read, shape);
    const PartitionsOnDisk kernelAfter = partitionsOnDisk(afterWrites, shape);
    // Either reading is enough, so writes that bring in or take away a GPT are also judged by the
    // partitions the kernel would see.
    const bool gptRead = kernelBefore.table != TableRead::dos || kernelAfter.table != TableRead::dos;
    const bool kernelTableChanges = kernelBefore.table != kernelAfter.table || kernelBefore.partitions != kernelAfter.partitions;
    for (const PartitionInUse& p : disk.inUse) {
        // A device in use as a whole has no table entry to lose.
        if (p.number == 0) continue;
        const std::string use = "partition " + std::to_string(p.number) + ", which is " + p.reason;
        if (gptRead || protectiveBefore) {
            SectorBytes mbr {};
            const auto replaced = replacedSectors(writes);
            const auto newFirst = replaced.find(0);
            // This check comes first and excludes the next, so each partition in use is given at
            // most one of the two reasons.
            if (validGpt && newFirst != replaced.end() && disk.read(0, mbr.data()) &&
                protectiveEntryChanges(mbr.data(), newFirst->second.data())) {
                // The wording names the partition, so two partitions in use under one GPT give two
                // lines.
                addOnce(review.guarded, "the protective MBR entry of the GPT that holds " + use);
            } else if (gptRead && kernelTableChanges && takesAwayFrom(kernelAfter, p)) {
                addOnce(review.guarded, "the GPT entry of " + use);
            }
            // The DOS entries do not decide about this partition, so the comparison below is
            // skipped.
            continue;
        }
        const std::optional<DosEntry> had = dosEntryNumbered(before, p.number);
        // A partition that the old table did not list cannot lose its entry through these writes.
        if (!had) continue;
        const std::optional<DosEntry> has = dosEntryNumbered(after, p.number);
        if (!has || !has->samePlaceAndType(*had)) addOnce(review.guarded, "the table entry of " + use);
    }
}

void warnFirstSector(const DiskFacts& disk, const PlannedSector* first, bool validGpt, WriteReview& review) {
    if (first == nullptr) return;
    SectorBytes before {};
    // Without the old bytes there is nothing to compare, so an unreadable first sector gives no
    // warning here.
    if (!disk.read(0, before.data())) return;
    if (validGpt && protectiveEntryChanges(before.data(), first->data.data())) {
        review.warnings.push_back("removing or changing the protective (EEh) entry of a disk with a valid GPT");
    }
    const bool codeChanges = std::memcmp(before.data(), first->data.data(), bootCodeBytes) != 0;
    // The size is tested before the comparison, so an own boot code shorter than 440 bytes is
    // never read past its end and never matches.
    const bool own = disk.ownBootCode.size() >= bootCodeBytes &&
                     std::memcmp(before.data(), disk.ownBootCode.data(), bootCodeBytes) == 0;
    if (!codeChanges || own || uniformBytes(before.data(), bootCodeBytes)) return;
    const std::string name = bootCodeName(before.data());
    review.warnings.push_back("replacing boot code that is not Vardock's own" +
                              (name.empty() ? std::string() : " (" + name + ")"));
}

// What a sector inside a partition or volume is called in a warning.
std::string volumeName(const DiskFacts& disk, const DosEntry* partition, const std::optional<FoundSignature>& volume,
                       const std::optional<ForeignPartition>& foreign) {
    if (partition != nullptr) {
        std::string name = "partition " + std::to_string(partition->number);
        // An extended partition is a container for logical ones, so no file system signature is
        // looked for at its start.
        const std::optional<FoundSignature> fs = partition->extended ? std::nullopt : signatureAt(disk.read, partition->start);
        if (partition->extended) name += " (extended)";
        if (fs) name += " (" + fs->type + ")";
        return name + ", which starts at sector " + std::to_string(partition->start + 1);
    }
    if (volume) return "a " + volume->type + " signature that starts at sector " + std::to_string(volume->start + 1);
    // The caller skips sectors that lie in none of the three, so foreign is set whenever this is
    // reached.
    return foreign->table + " partition " + std::to_string(foreign->number) + ", which starts at sector " +
           std::to_string(foreign->start + 1);
}

// The volumes that start in track 0: by their magic numbers, named as the system probe names them.
std::vector<FoundSignature> volumesInTrack0(const DiskFacts& disk) {
    // With no sectors in track 0, the last sector number below would wrap around.
    if (disk.track0Sectors == 0) return {};
    return withProbedVolumes(signaturesStartingIn(cached(disk.read), 0, disk.track0Sectors - 1), disk.probed);
}

void warnVolumesInTrack0(const DiskFacts& disk, const std::vector<const PlannedSector*>& changing,
                         const std::vector<DosEntry>& before, WriteReview& review) {
    const std::vector<FoundSignature> volumes = volumesInTrack0(disk);
    // Grouped by name in the order first hit, so LBAs 2 and 5 in one partition give a single
    // warning about "sectors 3-6".
    std::vector<std::pair<std::string, std::vector<std::uint64_t>>> hits;
    for (const PlannedSector* w : changing) {
        const DosEntry* partition = nullptr;
        for (const DosEntry& e : before) {
            if (e.type == protectiveGptType || !e.holds(w->lba)) continue;
            // Logical partitions lie inside an extended one, so an extended match gives way to a
            // later one, while the first match that is not extended stays.
            if (partition == nullptr || partition->extended) partition = &e;
        }
        std::optional<FoundSignature> volume;
        for (const FoundSignature& v : volumes) {
            if (v.holds(w->lba)) volume = v;
        }
        const std::optional<ForeignPartition> foreign = foreignPartitionHolding(disk.probed, w->lba);
        if (partition == nullptr && !volume && !foreign) continue;
        const std::string name = volumeName(disk, partition, volume, foreign);
        auto hit = std::find_if(hits.begin(), hits.end(), [&](const auto& h) { return h.first == name; });
        // insert may move the elements, so hit is taken anew from what it returns.
        if (hit == hits.end()) hit = hits.insert(hits.end(), {name, {}});
        hit->second.push_back(w->lba);
    }
    for (const auto& [name, lbas] : hits) review.warnings.push_back("overwriting " + sectorSpan(lbas) + " inside " + name);
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Two items give "a and b", three give "a, b and c", and none gives an empty text.
        if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

} // namespace

WriteReview reviewWrites(const DiskFacts& disk, const std::vector<PlannedSector>& writes) {
    WriteReview review;
    const std::vector<const PlannedSector*> changing = changingWrites(disk, writes);
    if (changing.empty()) return review;
    const std::vector<DiskArea> areas = gptAreasOf(disk);
    const std::vector<DosEntry> before = dosEntries(disk.read, disk.logicalSectorSize);
    guardGpt(areas, changing, review);
    // Taken before the other guards append to the list, so the first gptAreas entries of guarded
    // are exactly the GPT ones.
    review.gptAreas = review.guarded.size();
    guardForeignTables(disk, changing, review);
    guardPartitionsInUse(disk, changing, review);
    // This guard takes all writes, as those that change nothing do not alter the table read
    // through them.
    guardTableEntriesInUse(disk, writes, !areas.empty(), before, review);
    warnFirstSector(disk, firstSectorWrite(changing), !areas.empty(), review);
    warnVolumesInTrack0(disk, changing, before, review);
    return review;
}

std::string refusalLine(const std::string& device, const std::vector<std::string>& guarded) {
    constexpr std::size_t shown = 3;
    std::vector<std::string> named(guarded.begin(), guarded.begin() + static_cast<std::ptrdiff_t>(std::min(shown, guarded.size())));
    // Five guarded items read as the first three "and 2 more".
    if (guarded.size() > shown) named.push_back(std::to_string(guarded.size() - shown) + " more");
    return "vardock: " + device + ": not written: it would change " + joined(named) + "; --force writes it";
}

std::string bootCodeName(const std::uint8_t* mbr) {
    // The first match decides. Only the 440 bytes of boot code are searched, and code without a
    // known text gives an empty name, which leaves the parentheses out of the warning.
    if (contains(mbr, bootCodeBytes, "GRUB ")) return "GRUB";
    if (contains(mbr, bootCodeBytes, "Multiple active partitions")) return "SYSLINUX";
    if (contains(mbr, bootCodeBytes, "Invalid partition table") || contains(mbr, bootCodeBytes, "Missing operating system")) {
        return "Windows or DOS";
    }
    return {};
}

} // namespace vardock
