/*
 * Builds and recognises the file names of undo journals and spares, and picks the old journals to
 * remove. Both name builders and journalTimeText get their calendar fields from utcTime, and a
 * spare name is a journal name with its ending swapped, so the two share one layout. Everything is
 * computed from the arguments; no clock or directory is read.
 */
#include "disk/journal_names.h"

#include <algorithm>
#include <cstdio>

namespace vardock {

namespace {

struct UtcTime {
    int year, month, day, hour, minute, second;
};

// The civil date and time of a count of microseconds since 1970 (proleptic Gregorian).
UtcTime utcTime(std::int64_t microseconds) {
    std::int64_t seconds = microseconds / 1000000;
    // Division truncates toward zero, so times before 1970 are rounded down here: -1 microsecond
    // becomes second -1, which is 1969-12-31 23:59:59.
    if (microseconds % 1000000 < 0) --seconds;
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Counts days from 0000-03-01, so that a leap day ends its year. Day 0 gives 719468: era 4,
    // year 369 of it, day 306 of that year, hence 1 January, and the year goes up by one to 1970.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return UtcTime{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day), static_cast<int>(rest / 3600),
                   static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60)};
}

} // namespace

std::string journalFileName(std::int64_t startMicroseconds, std::uint32_t processId) {
    const UtcTime t = utcTime(startMicroseconds);
    const long long fraction = ((startMicroseconds % 1000000) + 1000000) % 1000000;
    char name[80];
    std::snprintf(name, sizeof name, "vardock-%04d%02d%02d-%02d%02d%02d.%06lld-%07u.undo", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, fraction, processId);
    return name;
}

bool isJournalFileName(std::string_view name) {
    // The length test comes first because substr throws when size() - 5 wraps on a short name.
    // Only the two ends are checked, not the digits between.
    return name.size() > 13 && name.substr(0, 8) == "vardock-" && name.substr(name.size() - 5) == ".undo";
}

std::string spareFileName(std::int64_t madeMicroseconds, std::uint32_t processId) {
    std::string name = journalFileName(madeMicroseconds, processId);
    return name.substr(0, name.size() - 5) + ".spare";
}

bool isSpareFileName(std::string_view name) {
    return name.size() > 14 && name.substr(0, 8) == "vardock-" && name.substr(name.size() - 6) == ".spare";
}

std::vector<std::string> journalsToRemove(std::vector<JournalFileTime> journals, std::size_t keep,
                                          std::int64_t nowMicroseconds, std::string_view running) {
    constexpr std::int64_t hour = 3600LL * 1000000;
    std::sort(journals.begin(), journals.end(), [](const JournalFileTime& a, const JournalFileTime& b) {
        return a.modifiedMicroseconds != b.modifiedMicroseconds ? a.modifiedMicroseconds > b.modifiedMicroseconds
                                                                : a.name > b.name;
    });
    std::vector<std::string> removed;
    // The list is newest first, so the first keep entries are passed over; a keep at or above the
    // count removes nothing.
    for (std::size_t i = keep; i < journals.size(); ++i) {
        const JournalFileTime& j = journals[i];
        // A journal dated after now gives a negative age and stays. Spared journals are not made
        // up for, so more than keep can remain.
        if (j.name != running && nowMicroseconds - j.modifiedMicroseconds >= hour) removed.push_back(j.name);
    }
    return removed;
}

std::string journalTimeText(std::int64_t startMicroseconds) {
    const UtcTime t = utcTime(startMicroseconds);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return text;
}

} // namespace vardock
