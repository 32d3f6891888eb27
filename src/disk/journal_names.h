#pragma once
// The names of undo journal files: a run's journal and the file made ahead for the next one,
// which journals to keep, and the time a journal names. Pure.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vardock {

// The journal file name of a run started at the time (microseconds since 1970 UTC) by the
// process: "vardock-YYYYMMDD-HHMMSS.uuuuuu-PPPPPPP.undo", which sort by time.
std::string journalFileName(std::int64_t startMicroseconds, std::uint32_t processId);
bool isJournalFileName(std::string_view name);
// A file made ahead for the next run's journal, "vardock-YYYYMMDD-HHMMSS.uuuuuu-PPPPPPP.spare"
// (the time it was made): renamed to the run's name when taken; a crash can leave a journal
// under this name, which sorts just after the journal of the run that made it.
std::string spareFileName(std::int64_t madeMicroseconds, std::uint32_t processId);
bool isSpareFileName(std::string_view name);
// A journal file and when it was last written (microseconds since 1970 UTC).
struct JournalFileTime {
    std::string name;
    std::int64_t modifiedMicroseconds = 0;
};
// The names to remove so that the newest keep by modification time remain: never the running
// run's journal, nor one written less than an hour before now (a clock set back makes no
// journal old).
std::vector<std::string> journalsToRemove(std::vector<JournalFileTime> journals, std::size_t keep,
                                          std::int64_t nowMicroseconds, std::string_view running);
// "2026-12-16 16:55:12" (UTC).
std::string journalTimeText(std::int64_t startMicroseconds);

} // namespace vardock
