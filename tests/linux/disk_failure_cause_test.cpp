#include "linux/disk_failure_cause.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vardock {
namespace {

// Each way a request to a disk can fail without a cause on the screen, and what standard error
// then says; nothing where the screen's lines say it all.
TEST(DiskFailureLine, NamesTheCauseAndTheWayOn) {
    const struct {
        DiskStanding disk;
        DiskRequest request;
        const char* line;
    } cases[] = {
        {{1, "", false, 0}, DiskRequest::read, "vardock: disk 1 is not bound; --disk 1=PATH binds it"},
        {{3, "", false, 0}, DiskRequest::write, "vardock: disk 3 is not bound; --disk 3=PATH binds it"},
        {{0, "/dev/sdb", false, EACCES}, DiskRequest::read,
         "vardock: /dev/sdb: Permission denied; disk 0 is not open (root may open it)"},
        {{0, "/dev/sdb", false, EBUSY}, DiskRequest::read,
         "vardock: /dev/sdb: Device or resource busy; disk 0 is not open (the system holds it, a mounted file "
         "system perhaps; --read-only opens it to read)"},
        {{2, "d\x1b.img", false, EIO}, DiskRequest::read, "vardock: d\\x1b.img: Input/output error; disk 2 is not open"},
        {{0, "d.img", true, EACCES}, DiskRequest::write,
         "vardock: d.img: Permission denied; disk 0 is open only to read (root may write it)"},
        {{0, "d.img", true, EROFS}, DiskRequest::write, "vardock: d.img: Read-only file system; disk 0 is open only to read"},
        {{0, "d.img", true, EACCES}, DiskRequest::read, ""},
        {{0, "d.img", true, 0}, DiskRequest::write, ""},
        {{0, "d.img", false, 0}, DiskRequest::read, ""},
        // --read-only: a write names the option that refused it; a read meets nothing.
        {{0, "d.img", true, 0, true}, DiskRequest::write, "vardock: d.img: not written: --read-only opens every disk to read only"},
        {{0, "d.img", true, 0, true}, DiskRequest::read, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(diskFailureLine(c.disk, c.request), c.line) << c.disk.path << " " << c.disk.openError;
    }
}

} // namespace
} // namespace vardock
