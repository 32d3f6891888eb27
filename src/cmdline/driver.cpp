#include "cmdline/driver.h"

#include "actions/mbr/mbr_actions.h"
#include "actions/track0/track0_actions.h"
#include "cmdline/help_screen.h"
#include "cmdline/parser.h"
#include "cmdline/validation.h"
#include "editor/editor.h"

namespace vardock {

namespace {

// The banner line: "Vardock, version " + version + ". " + notice, in 1 on 7.
void printBanner(Run& run) {
    run.screen.printColored("Vardock, version " + run.state.versionText + ". " + run.state.noticeText, 1, 7);
    run.screen.endLine();
}

// Calls the action of a validated request.
void dispatchRequest(Run& run, const ActionRequest& r) {
    const std::string& a = r.action;
    if (a == "BCK") backupMbr(run, r.disk, r.target, r.fileName, r.sector);
    else if (a == "RST") restoreMbr(run, r.disk, r.target, r.fileName, r.sector);
    else if (a == "VFY") verifyMbr(run, r.disk, r.target, r.fileName, r.sector);
    else if (a == "CHK") checkBackupSectors(run, r.disk);
    else if (a == "LST") listBackupSectors(run, r.disk);
    else if (a == "CLR") clearBackupSectors(run, r.disk);
    else if (a == "ST0") saveTrack0(run, r.disk, r.fileName);
    else if (a == "RT0") restoreTrack0(run, r.disk, r.fileName);
    else if (a == "VT0") verifyTrack0(run, r.disk, r.fileName);
    else if (a == "WT0") wipeTrack0(run, r.disk);
    else if (a == "CT0") cleanTrack0(run, r.disk);
    else if (a == "DT0") dumpTrack0(run, r.disk, r.target, r.fileName);
    else if (a == "NEW") newBlankBackupFile(run, r.disk, r.fileName);
    else if (a == "DSP" || a == "DMP") showMbr(run, r.disk, r.target, r.fileName, r.sector, a);
    else if (a == "WPE") applyMbrEdit(run, MbrEdit::WPE, r.disk, r.target, r.fileName, r.sector);
    else if (a == "BPT") applyMbrEdit(run, MbrEdit::BPT, r.disk, r.target, r.fileName, r.sector);
    else if (a == "WBC") applyMbrEdit(run, MbrEdit::WBC, r.disk, r.target, r.fileName, r.sector);
    else if (a == "RBC") applyMbrEdit(run, MbrEdit::RBC, r.disk, r.target, r.fileName, r.sector);
    else if (a == "ZVB") applyMbrEdit(run, MbrEdit::ZVB, r.disk, r.target, r.fileName, r.sector);
    else if (a == "RVB") restoreVolumeBytes(run, r.disk, r.target, r.fileName, r.sector);
    else if (a == "SIG") writeSignature(run, r.disk);
    else if (a == "EPT") editPartitionTable(run, r.disk, r.target, r.fileName, r.sector);
    else if (a == "PTM") applyMbrEdit(run, MbrEdit::PTM, r.disk, r.target, r.fileName, r.sector, r.attributeSpec);
}

} // namespace

void runCommandLine(Run& run) {
    run.screen.endLine();
    printBanner(run);
    ActionRequest request = parseCommandLine(run.state.commandLine);
    if (request.action == "help") {
        showHelpScreen(run);
        return;
    }
    validateRequest(run, request);
    dispatchRequest(run, request);
}

} // namespace vardock
