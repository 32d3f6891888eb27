#pragma once
// What taking an undo journal back does with each of its sectors and files, by what each holds
// now; and whether the journal still applies. Pure.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disk/undo_journal.h"

namespace vardock {

// What taking a run back does with one of its sectors, by what the sector holds now.
enum class SectorUndo { putBack, alreadyOld, changedSince };
SectorUndo decideSectorUndo(const JournalSector& sector, std::string_view now);

// What a file holds now: nothing when there is no file by its name.
struct FileNow {
    bool readable = true;
    std::optional<std::string> content;
};

// What taking a run back does with one of its files, by what the file holds now.
enum class FileUndo { putBack, alreadyOld, changedSince };
FileUndo decideFileUndo(const JournalFile& file, const std::optional<std::string>& now);
// Whether the run left the file as it found it (nothing to take back).
bool unchangedByRun(const JournalFile& file);
// What taking the file back writes: the old content (for a file appended to, the content now
// cut back to its old length); nullopt when the file is to be removed.
std::optional<std::string> contentToPutBack(const JournalFile& file, const std::string& now);

// What taking a whole journal back would do, sector by sector and file by file, given what each
// holds now (nullopt, or a file not readable: it cannot be read). Sectors and files that the run
// left as they were are left out.
struct UndoPlan {
    std::vector<const JournalSector*> putBack;
    std::vector<const JournalSector*> alreadyOld;
    std::vector<const JournalSector*> changedSince;
    std::vector<const JournalSector*> unreadable;
    struct Files {
        std::vector<const JournalFile*> putBack;
        std::vector<const JournalFile*> alreadyOld;
        std::vector<const JournalFile*> changedSince;
        std::vector<const JournalFile*> unreadable;
    } files;
};
UndoPlan planUndo(const Journal& journal, const std::function<std::optional<std::string>(const JournalSector&)>& readNow);
// The same with the journal's files, judged by what readFileNow tells of each.
UndoPlan planUndo(const Journal& journal, const std::function<std::optional<std::string>(const JournalSector&)>& readNow,
                  const std::function<FileNow(const JournalFile&)>& readFileNow);

// Whether a journal still applies: every sector as the run left it, all of them back as
// before, some of each, or some written since by something else.
enum class JournalStanding { applies, takenBack, partlyTakenBack, changedSince, unreadable };
JournalStanding standingOf(const UndoPlan& plan);
std::string standingText(JournalStanding standing);

} // namespace vardock
