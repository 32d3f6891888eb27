#pragma once
// Taking a run back from its undo journal, on the disks and files of the platform: the sectors
// are read, judged and written back by absolute sector through the disks' own write steps, and
// the files of the current directory put back through the files' staged replacement, so that
// --no-act, --read-only, --force and the journal of this run hold as for any other write.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "disk/disk_identities.h"
#include "disk/undo_journal.h"
#include "disk/undo_plan.h"
#include "platform/disks.h"
#include "platform/files.h"

namespace vardock {

// What a take-back did: its exit code (0 done, 2 refused because sectors or files were written
// since, 3 a sector or file that could not be read or written), the line for standard output (empty when
// nothing was tried) and the lines for standard error, each without the program's name.
struct TakeBack {
    int exitCode = 0;
    std::string summary;
    std::vector<std::string> errors;
    std::size_t sectorsWritten = 0;
    std::size_t filesWritten = 0;
};

// Puts back the journal's sectors and files. where: for each disk number of the journal, the
// disk number it has now; the files are those of the directory of files. force: also puts back
// the sectors and files written since. journalName: as the summary names the journal. A dry
// run (the writes only told) says what it would do: "Would take back ...".
TakeBack takeBackJournal(Disks& disks, Files& files, const Journal& journal, const std::map<int, int>& where,
                         const std::string& journalName, bool force, bool dryRun = false);

// The journal's sectors and files judged against what the disks and the directory hold now.
UndoPlan undoPlanOn(Disks& disks, Files& files, const Journal& journal, const std::map<int, int>& where);

// The identities of the disks bound (or found) now.
std::vector<JournalDisk> presentIdentities(DiskIdentities& identities);
// Why a journal's disks are not those bound: one phrase per disk of the journal.
std::string identityMismatch(const Journal& journal, const std::vector<JournalDisk>& present);
// Why a journal's files are not those of the directory here; empty when they are (or it has none).
std::string directoryMismatch(const Journal& journal, const std::optional<DirectoryIdentity>& here);
// Whether each disk number of the journal is bound to some disk now.
bool allNumbersBound(const Journal& journal, const std::vector<JournalDisk>& present);

} // namespace vardock
