#include "linux/disk_failure_cause.h"

#include <cerrno>
#include <cstring>

#include "core/printable_text.h"

namespace vardock {

namespace {

// What gets the user past a failed open, where there is something to say.
std::string wayPast(int error, DiskRequest request) {
    if (error == EACCES) return request == DiskRequest::write ? " (root may write it)" : " (root may open it)";
    if (error == EBUSY) return " (the system holds it, a mounted file system perhaps; --read-only opens it to read)";
    return {};
}

} // namespace

std::string diskFailureLine(const DiskStanding& disk, DiskRequest request) {
    const std::string number = std::to_string(disk.number);
    if (disk.path.empty()) return "vardock: disk " + number + " is not bound; --disk " + number + "=PATH binds it";
    if (disk.readOnlyRun && disk.open && request == DiskRequest::write) {
        return "vardock: " + printableText(disk.path) + ": not written: --read-only opens every disk to read only";
    }
    if (disk.openError == 0) return {};
    const std::string cause = "vardock: " + printableText(disk.path) + ": " + std::strerror(disk.openError);
    if (!disk.open) return cause + "; disk " + number + " is not open" + wayPast(disk.openError, DiskRequest::read);
    // Open to read: only a write meets the failed open.
    if (request == DiskRequest::read) return {};
    return cause + "; disk " + number + " is open only to read" + wayPast(disk.openError, DiskRequest::write);
}

} // namespace vardock
