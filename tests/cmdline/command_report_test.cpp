// What each command tells of its results, as the --json document shows them: the commands run
// on the doubles with their disks and files watched.
#include "core/command_report.h"

#include <gtest/gtest.h>

#include <regex>

#include <functional>
#include <string>
#include <vector>

#include "app/program.h"
#include "core/text.h"
#include "cmdline/command_json.h"
#include "disk/recorded_writes.h"
#include "support/rig.h"
#include "support/samples.h"

namespace vardock {
namespace {

using testing::TestRig;

// The sample MBR without its fourth entry, which covers track 0.
SectorBuffer mbr() {
    SectorBuffer image = testing::sampleImage();
    // Partition entries are 16 bytes each from offset 446, so the fourth starts at 446 + 3 * 16 =
    // 494 and ends just before the signature at 510. Sixteen zeros for sixteen bytes keep the
    // sector's length.
    image.replace(494, 16, std::string(16, '\0'));
    return image;
}

// Disk 0 with the MBR, a backup in sector 5 and in MBR_BACK.128, and a track 0 image TRACK.128
// whose sector 3 differs from the disk's.
void prepare(TestRig& rig) {
    rig.disks.addDisk(0);
    // Sectors count from 1 here, as they do after /SEC:, so the MBR is sector 1. The writes in a
    // document count from 0: what goes to sector 5 shows there as 4.
    rig.disks.setSector(0, 1, mbr());
    testing::putBackupSector(rig.disks, 0, 5, mbr());
    testing::putBackupFile(rig.files, "MBR_BACK.128", Drive{128}, mbr());
    // The MBR and 62 blank sectors make up the 63 sectors of track 0, 63 * 512 = 32256 bytes.
    std::string track = mbr() + std::string(62 * 512, '\0');
    track[4 * 512 + 510] = '\xBB';
    track[4 * 512 + 511] = '\xBB';
    // Offset 1024 is the first byte of sector 3. This single byte is why /VT0 is expected to
    // report sector 3 as unequal between the equal sectors 2 and 4.
    track[2 * 512] = 'x';
    rig.files.files["TRACK.128"] = track;
}

// The document on one line, each value after ", " as a document's deeper levels are written:
// what the checks below look for does not depend on where the writer breaks lines. (No string
// of a document holds a line end: it would be escaped.)
std::string oneLine(const std::string& document) {
    // Three passes join the lines: after a comma, after an opening bracket, and before a closing
    // one. A list spread over four lines as [ and 1, and 2 and ] becomes [1, 2]. The line end
    // after the last brace stays, as no bracket follows it.
    std::string line = std::regex_replace(document, std::regex(",\n *"), ", ");
    line = std::regex_replace(line, std::regex("([\\[{])\n *"), "$1");
    return std::regex_replace(line, std::regex("\n *([\\]}])"), "$1");
}

// Runs one command line through runProgram on a freshly prepared rig and fills the CommandDocument
// by hand. The results, the exit code and the log of writes reach it separately, so a wrong text
// can come from any of the three.
std::string documentOf(const std::string& commandLine, const std::function<void(TestRig&)>& alsoPrepare = {}) {
    TestRig rig;
    prepare(rig);
    // This comes after prepare, so that a failure set here acts on a disk that is already there,
    // and before the run, so that the command meets it.
    if (alsoPrepare) alsoPrepare(rig);
    WriteLog log;
    RecordedCommand recorded;
    // Both wrappers share one log, which becomes the document's writes and files. A service handed
    // over bare below would leave its writes out of the log.
    RecordingDisks disks(rig.disks, log);
    RecordingFiles files(rig.files, log);
    Services services{disks, files, rig.screen, rig.keyboard, rig.clock, rig.shell};
    services.commandReport = &recorded;
    const int code = runProgram(services, commandLine);
    CommandDocument d;
    d.tail = commandLine;
    // Takes the three letters after the slash, BCK from "/BCK /DSK:0", so a command line given
    // here must begin with a slash and a three-letter keyword.
    d.name = commandLine.substr(1, 3);
    d.command = &recorded;
    d.exitCode = code;
    d.writes = &log;
    // An identity does not by itself put a disk in the document: it is set for every run here, yet
    // /RST /DSK:A is expected to show an empty disks list.
    d.identities[0] = IdentifiedDisk{"d.img", 1 << 20, 512, "", "", "", "0x01020304", ""};
    return oneLine(commandJson(d));
}

struct ReportCase {
    const char* commandLine;
    std::vector<std::string> shown;  // texts the document holds
};

TEST(CommandReport, EachCommandTellsItsResults) {
    const SectorBuffer image = mbr();
    // The MBR as 1024 hex digits, the form in which a document gives a sector. It is the expected
    // "before" of sector 0 under /WT0 and the bytes that /DSP shows.
    const std::string sample = lowerHexBytes(std::span(reinterpret_cast<const std::uint8_t*>(image.data()), 512));
    // /BCK with a bare /SEC is expected to pick sector 10, logged as sector 9 with 512 zero bytes
    // before. /RST from sector 5 puts back the MBR that is already there, so it is done and yet
    // changes nothing.
    const ReportCase cases[] = {
        {"/BCK /DSK:0 /SEC",
         {"\"results\": {\"done\": true, \"target\": {\"kind\": \"sector\", \"sector\": 10, \"file\": null}, "
          "\"written\": true}",
          "\"writes\": [{\"disk\": 0, \"sector\": 9, \"before\": \"" + std::string(1024, '0') + "\"",
          "\"changed\": true", "\"files\": []"}},
        {"/BCK /DSK:0 /FIL",
         {"\"target\": {\"kind\": \"file\", \"sector\": null, \"file\": \"MBR_BACK.128\"}, \"written\": true",
          "\"writes\": []", "\"changed\": false"}},
        {"/NEW /DSK:0 /FIL:BLANK", {"\"file\": \"BLANK.128\"}, \"written\": true", "\"files\": [\"BLANK.128\"]"}},
        {"/RST /DSK:0 /SEC:5",
         {"\"results\": {\"done\": true, \"source\": {\"kind\": \"sector\", \"sector\": 5, \"file\": null}, "
          "\"failed-sectors\": []}",
          "\"changed\": false"}},
        {"/VFY /DSK:0 /SEC:5", {"\"done\": true, \"source\"", "\"identical\": true, \"differences\": []"}},
        {"/CHK /DSK:0",
         {"\"done\": true, \"spare-sectors\"", "{\"sector\": 2, \"state\": \"free\"}", "{\"sector\": 5, \"state\": \"not-blank\"}",
          "{\"sector\": 10, \"state\": \"free\"}"}},
        {"/LST /DSK:0", {"\"done\": true, \"backup-sectors\": [5]"}},
        {"/CLR /DSK:0", {"\"done\": true, \"backup-sectors\": [5], \"failed-sectors\": []", "\"sector\": 4, \"before\": "}},
        {"/VT0 /DSK:0 /FIL:TRACK",
         {"\"file\": \"TRACK.128\", \"identical\": false",
          "{\"sector\": 2, \"equal\": true}, {\"sector\": 3, \"equal\": false}, {\"sector\": 4, \"equal\": true}"}},
        {"/ST0 /DSK:0 /FIL:SAVED", {"\"done\": true, \"file\": \"SAVED.128\"", "\"files\": [\"SAVED.128\"]"}},
        {"/WT0 /DSK:0", {"\"done\": true, \"failed-sectors\": []", "\"sector\": 0, \"before\": \"" + sample + "\""}},
        {"/DSP /DSK:0",
         {"\"mbr\": {\"label\": \"dos\", \"id\": \"0x", "\"bytes\": \"" + sample + "\"", "\"partitions\": [{\"entry\": "}},
        {"/DMP /DSK:0 /FIL:MBR_BACK", {"\"source\": {\"kind\": \"file\", \"sector\": null, \"file\": \"MBR_BACK.128\"}",
                               "\"files\": [\"vardock.dmp\"]"}},
        {"/WPE /DSK:0 /SEC:5",
         {"\"target\": {\"kind\": \"sector\", \"sector\": 5, \"file\": null}", "\"disk\": 0, \"sector\": 4"}},
        {"/SIG /DSK:0", {"\"done\": true, \"failed-sectors\": []", "\"writes\": []"}},
    };
    for (const ReportCase& c : cases) {
        const std::string json = documentOf(c.commandLine);
        // rfind with position 0 can match just at the very start, so this asks that the document
        // begins with the schema version and this command line.
        EXPECT_EQ(json.rfind("{\"schema-version\": 1, \"command\": {\"tail\": \"" + std::string(c.commandLine), 0), 0u)
            << json;
        EXPECT_NE(json.find("\"exit-code\": 0"), std::string::npos) << c.commandLine << ": " << json;
        EXPECT_NE(json.find("\"disks\": [{\"number\": 0, \"drive\": 128, \"identity\": {\"path\": \"d.img\""),
                  std::string::npos)
            << json;
        for (const std::string& text : c.shown) EXPECT_NE(json.find(text), std::string::npos) << c.commandLine << ": " << text << "\n" << json;
    }
}

TEST(CommandReport, FailuresShowAsNotDone) {
    // prepare puts no backup in sector 6, and MBR_BACK is no track 0 image. A null "identical"
    // says that no comparison was made, where false would say that one found a difference.
    const ReportCase cases[] = {
        {"/RST /DSK:0 /SEC:6", {"\"done\": false", "\"exit-code\": 3", "\"writes\": []"}},
        {"/VFY /DSK:0 /SEC:6", {"\"identical\": null, \"differences\": []", "\"exit-code\": 3"}},
        {"/DSP /DSK:0 /SEC:6", {"\"done\": false", "\"mbr\": null"}},
        {"/VT0 /DSK:0 /FIL:MBR_BACK", {"\"identical\": null, \"sectors\": []"}},
        {"/RST /DSK:A /SEC:5", {"\"exit-code\": 1", "\"disks\": []", "\"name\": \"RST\", \"disk\": \"A\""}},
    };
    for (const ReportCase& c : cases) {
        const std::string json = documentOf(c.commandLine);
        for (const std::string& text : c.shown) EXPECT_NE(json.find(text), std::string::npos) << c.commandLine << ": " << text << "\n" << json;
    }
}

TEST(CommandReport, AFailedSectorMakesTheDiskNotDone) {
    const auto unreadable = [](TestRig& rig) { rig.disks.failRead(0, 7, statusReadError); };
    const auto unwritable = [](TestRig& rig) { rig.disks.failWrite(0, 3, statusWriteFault); };
    const std::string check = documentOf("/CHK /DSK:0", unreadable);
    EXPECT_NE(check.find("\"done\": false, \"spare-sectors\""), std::string::npos) << check;
    EXPECT_NE(check.find("{\"sector\": 7, \"state\": \"unreadable\"}"), std::string::npos) << check;
    const std::string wipe = documentOf("/WT0 /DSK:0", unwritable);
    // The failure set on sector 3 shows as 2, since this list counts from 0; the spare sectors
    // above count from 1, and 7 stays 7. One failed sector is enough for "done" to be false and
    // the exit code 3.
    EXPECT_NE(wipe.find("\"done\": false, \"failed-sectors\": [2]"), std::string::npos) << wipe;
    EXPECT_NE(wipe.find("\"exit-code\": 3"), std::string::npos) << wipe;
}

TEST(CommandReport, AVerifyThatDiffersNamesEachByte) {
    TestRig rig;
    prepare(rig);
    SectorBuffer changed = mbr();
    changed[446] = '\x00';
    changed[447] = '\x02';
    // Replaces the MBR alone. The backup that prepare put in sector 5 keeps the old bytes, so
    // exactly offsets 446 and 447 differ.
    rig.disks.setSector(0, 1, changed);
    RecordedCommand recorded;
    Services services = rig.platform();
    services.commandReport = &recorded;
    runProgram(services, "/VFY /DSK:0 /SEC:5");
    const DiskOutcome& outcome = recorded.disks().at(0);
    ASSERT_TRUE(outcome.comparedMbr && outcome.comparedBackup);
    // Just the command is filled in. With no identity given for the disk, its path must come out
    // as null, which the last check asks for.
    CommandDocument d;
    d.command = &recorded;
    const std::string json = oneLine(commandJson(d));
    const std::string expected = "\"identical\": false, \"differences\": [{\"offset\": 446, \"mbr\": 0, \"backup\": 128}, "
                                 "{\"offset\": 447, \"mbr\": 2, \"backup\": 1}]";
    EXPECT_NE(json.find(expected), std::string::npos) << json;
    EXPECT_NE(json.find("\"identity\": {\"path\": null"), std::string::npos) << json;
}

} // namespace
} // namespace vardock
