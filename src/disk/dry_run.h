#pragma once
// --no-act: the writes a run would make, told on standard error instead of made. The disks
// and files hand every write here; later reads of a sector see what the write would have put
// there, so the run goes on as it would have.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "disk/sector_change.h"

namespace vardock {

class DryRun {
public:
    using Sink = std::function<void(const std::string&)>;
    explicit DryRun(Sink lineSink);

    // A 512-byte write at the byte offset of disk n (bound to path), from before to after; told
    // only when it changes a byte.
    void sectorWrite(int disk, const std::string& path, std::uint64_t offset, const SectorBytes& before,
                     const SectorBytes& after);
    // What a would-be write left at the offset, if any.
    std::optional<SectorBytes> sectorAt(int disk, std::uint64_t offset) const;
    // A file that would be written whole (replaced or created), appended to, or removed.
    void fileWritten(const std::string& name, std::size_t bytes, bool existed);
    void fileAppended(const std::string& name, std::size_t bytes);
    void fileRemoved(const std::string& name);

private:
    Sink sink;
    std::map<std::pair<int, std::uint64_t>, SectorBytes> sectors;
};

// The line for one would-be sector write, e.g.
// "vardock: no-act: disk 0 (d.img) sector 0: partition entry 2: type 07h → 00h".
std::string dryRunSectorLine(int disk, const std::string& path, std::uint64_t offset, const SectorBytes& before,
                             const SectorBytes& after);

} // namespace vardock
