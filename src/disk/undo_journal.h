#pragma once
// The undo journal of a run: the old bytes of every sector that the run wrote, and the old
// content of every file that it replaced or appended to, recorded and flushed before the sector
// was written or the file renamed or appended to, so that the run can be taken back. Pure: the
// records and the byte format, its encoder and its reader. Which disk a journal's disk is now is
// in journal_identity.h, what taking a journal back does with each sector and file in
// undo_plan.h, the journals' file names and which of them to keep in journal_names.h.
//
// File format, version 1.3; integers little-endian:
//   header   "VDKUNDO\n", major u16 (1), minor u16 (3), header length u32 (all header bytes,
//            CRC included), start time i64 (microseconds since 1970 UTC), process id u32,
//            command line (u32 length, bytes), CRC-32 u32 of the header bytes before it
//   records  payload length u32, type u8, payload, CRC-32 u32 of length, type and payload
//     1 disk     disk number u8 (0-3 as bound), kind u8 (0 image file, 1 block device),
//                path (u16 length, bytes), major u32, minor u32 (of the device, for an image
//                file of the file system holding it), inode u64 (0 for a block device),
//                size in bytes u64, logical sector size u32, serial or WWID (u16 length, bytes)
//     2 sector   disk number u8, sector u64 (512-byte units from the start of the disk),
//                old bytes (512), SHA-256 of the new bytes (32)
//     3 rewrite  disk number u8, sector u64, SHA-256 of the bytes written again (32)
//     4 commit   sequence number u32 (from 1), CRC-32 of every byte of the file before it
//     5 end      CRC-32 of every byte of the file before it: the run ended
//     6 loop     follows the disk record of a loop device (since 1.1): disk number u8, major u32,
//                minor u32 (of the file system holding its file), inode u64, offset u64,
//                size limit u64
//     7 pin      follows the disk record of a disk that the run pinned (since 1.2), one per
//                pin: disk number u8, field (u8 length, bytes: "size", "serial", "wwid",
//                "model", "disk-id", "gpt-guid"), value as given (u16 length, bytes)
//     8 file     a file of the run's directory about to be replaced, appended to or removed
//                (since 1.3): directory major u32, minor u32 (of its file system), directory
//                inode u64, name (u16 length, bytes); before u8: 0 no file, 1 a file whose
//                whole content follows (u32 length, bytes), 2 a file appended to, whose old
//                length u64 and SHA-256 of the old content (32) follow; after u8 (0 no file,
//                1 a file), SHA-256 of the new content (32, zero bytes when there is no file).
//                A later record of the same file keeps the first one's before and takes its
//                own after.
// A run appends records in batches, each closed by a commit and flushed before any sector of
// the batch is written; records after the last commit were never acted on. A later minor
// version may lengthen the header and add record types, which a reader skips; a new major
// version is refused.
//
// A file written in place (one made ahead, full of zero bytes) keeps zero bytes after its
// records. A crash inside the flush of a batch can leave its commit on the disk without an
// earlier page of its records: that last batch is torn, and the batches before it hold. A
// damaged batch followed by a later commit or by the end of the run was damaged after it was
// written, not torn.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disk/checksums.h"
#include "disk/disk_pins.h"
#include "platform/files.h"

namespace vardock {

inline constexpr std::uint16_t journalMajorVersion = 1;
inline constexpr std::uint16_t journalMinorVersion = 3;
inline constexpr std::string_view journalMagic = "VDKUNDO\n";

// The file behind a loop device: a loop device number bound again to another file, or to the
// same file at another offset, is another disk.
struct LoopBacking {
    std::uint32_t major = 0;  // of the file system that holds the file
    std::uint32_t minor = 0;
    std::uint64_t inode = 0;
    std::uint64_t offset = 0;     // bytes
    std::uint64_t sizeLimit = 0;  // bytes; 0 for up to the file's end
    bool operator==(const LoopBacking&) const = default;
};

// What a disk was when the run wrote it; the undo finds it again by these.
struct JournalDisk {
    enum class Kind : std::uint8_t { imageFile = 0, blockDevice = 1 };
    int number = 0;  // 0-3, as bound in the run
    Kind kind = Kind::imageFile;
    std::string path;  // as bound
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint64_t inode = 0;
    std::uint64_t sizeBytes = 0;
    std::uint32_t logicalSectorSize = 512;
    std::string serial;  // sysfs serial or WWID; empty when there is none
    // For a loop device, its file (a record of its own since format 1.1, which 1.0 readers pass
    // over).
    std::optional<LoopBacking> backing;
    // What the run expected the disk to be (--expect), each pin a record of its own since
    // format 1.2. They do not tell one disk from another: a disk is found by what it is.
    std::vector<DiskPin> pins;
    bool operator==(const JournalDisk&) const = default;
};

struct JournalSector {
    int disk = 0;
    std::uint64_t sector = 0;
    std::string oldBytes;  // 512 bytes
    Sha256Digest newHash {};
};

// A file of the run's directory that the run changed: what it was before, and what the run left.
struct JournalFile {
    DirectoryIdentity directory;
    std::string name;
    enum class Before : std::uint8_t { absent = 0, content = 1, appendedTo = 2 };
    Before before = Before::absent;
    std::string oldContent;      // Before::content
    std::uint64_t oldLength = 0;  // Before::appendedTo: the length the run appended at
    Sha256Digest oldHash {};      // Before::appendedTo: of the content up to oldLength
    bool existsAfter = true;
    Sha256Digest newHash {};  // with existsAfter
    bool operator==(const JournalFile&) const = default;
};

// The largest old content of a file the journal keeps (backup files and track 0 images are far
// smaller); a larger file cannot be replaced with a journal.
inline constexpr std::size_t journalFileContentLimit = 512 * 1024;

struct JournalHeader {
    std::uint16_t major = journalMajorVersion;
    std::uint16_t minor = journalMinorVersion;
    std::int64_t startMicroseconds = 0;
    std::uint32_t processId = 0;
    std::string commandLine;
};

// Makes the bytes of a journal, batch by batch, keeping the running CRC of the file.
class JournalEncoder {
public:
    std::string header(const JournalHeader& header);
    std::string disk(const JournalDisk& disk);
    std::string sector(const JournalSector& sector);
    std::string rewrite(int disk, std::uint64_t sector, const Sha256Digest& newHash);
    std::string file(const JournalFile& file);
    std::string commit();
    // The same bytes each time until another record is made.
    std::string end();

private:
    std::string record(std::uint8_t type, const std::string& payload);
    std::uint32_t fileCrc = 0;
    std::uint32_t commits = 0;
};

// A journal as read back: the committed records only.
struct Journal {
    JournalHeader header;
    std::vector<JournalDisk> disks;
    // One per sector, in the order first written; the hash is that of the last bytes written.
    std::vector<JournalSector> sectors;
    // One per file (by directory and name), in the order first written: as it was before the
    // run's first change and as its last change left it.
    std::vector<JournalFile> files;
    std::uint32_t batches = 0;  // committed batches
    bool ended = false;         // the run ended (else it was interrupted)
};

enum class JournalProblem { none, notAJournal, newerVersion, damaged };

// A committed batch that does not read back; the journal holds the verified batches before it.
struct JournalDamage {
    std::uint64_t at = 0;  // the byte of the file where the damage starts
    std::string what;      // "a damaged record at byte 4242"
    // A later commit or the end of the run follows the damaged batch: the file was damaged
    // after it was written, not torn by a crash while its last batch was flushed.
    bool laterRecords = false;
};

struct JournalReading {
    JournalProblem problem = JournalProblem::none;
    std::string detail;  // what is wrong, for the line that refuses it
    Journal journal;     // without a problem: the verified batches
    std::optional<JournalDamage> damage;
};

// The bytes of a journal file, read a piece at a time: a file is never held whole.
class JournalBytes {
public:
    virtual ~JournalBytes() = default;
    virtual std::uint64_t size() const = 0;
    // The count bytes at offset, within the size; false when they cannot be read.
    virtual bool read(std::uint64_t offset, std::size_t count, std::string& into) = 0;
};

// The most bytes a run leaves after its last whole record: the zero bytes of a file made
// ahead, or a batch cut short. A file with more after its records is refused unread.
inline constexpr std::uint64_t journalTailLimit = 1 << 20;

// Reads a journal record by record: the memory taken is that of its records.
JournalReading readJournal(JournalBytes& bytes);
JournalReading readJournal(std::string_view bytes);

} // namespace vardock
