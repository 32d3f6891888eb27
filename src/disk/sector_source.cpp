/*
 * Reads byte runs through a sector source and builds new sources on top of others. The functions
 * that overlaid and cached return hold their own copy of the source, so they can be nested and
 * used after the arguments are gone.
 */
#include "disk/sector_source.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace vardock {

bool readSpan(const SectorSource& disk, std::uint64_t lba, std::span<std::uint8_t> out) {
    for (std::size_t done = 0; done < out.size(); done += 512, ++lba) {
        const std::size_t left = out.size() - done;
        if (left >= 512) {
            if (!disk(lba, out.data() + done)) return false;
            continue;
        }
        // A source fills 512 bytes whatever is wanted, so a partial last sector goes through a
        // buffer. For 700 bytes, 188 come from the second sector.
        SectorBytes last {};
        if (!disk(lba, last.data())) return false;
        std::copy_n(last.begin(), left, out.begin() + static_cast<std::ptrdiff_t>(done));
    }
    return true;
}

SectorSource overlaid(const SectorSource& disk, const std::map<std::uint64_t, SectorBytes>& replaced) {
    return [disk, replaced](std::uint64_t lba, std::uint8_t* out) {
        if (const auto found = replaced.find(lba); found != replaced.end()) {
            std::copy(found->second.begin(), found->second.end(), out);
            return true;
        }
        return disk(lba, out);
    };
}

SectorSource cached(const SectorSource& disk) {
    // Shared, so copies of the returned function use one cache. A failed read is kept as an empty
    // value and not tried again.
    auto seen = std::make_shared<std::map<std::uint64_t, std::optional<SectorBytes>>>();
    return [disk, seen](std::uint64_t lba, std::uint8_t* out) {
        auto found = seen->find(lba);
        if (found == seen->end()) {
            SectorBytes bytes {};
            std::optional<SectorBytes> got;
            if (disk(lba, bytes.data())) got = bytes;
            found = seen->emplace(lba, got).first;
        }
        if (!found->second) return false;
        std::copy(found->second->begin(), found->second->end(), out);
        return true;
    };
}

std::uint64_t littleEndian(const std::uint8_t* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

} // namespace vardock
