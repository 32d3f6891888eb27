#include "cmdline/driver.h"

#include "cmdline/commands.h"
#include "cmdline/help_screen.h"
#include "cmdline/parser.h"
#include "cmdline/validation.h"
#include "ui/colors.h"

namespace vardock {

namespace {

// The banner line, below a blank line.
void printBanner(Run& run) {
    run.screen.endLine();
    run.screen.printColored(bannerText(), colors::banner);
    run.screen.endLine();
}

// The disks a validated request works on: its one disk, or every present disk.
bool chosenDisk(const Run& run, const Request& request, int disk) {
    if (!request.disk) return false;
    return request.disk->isAll() ? run.state.presentDisks.test(static_cast<std::size_t>(disk)) : request.disk->number() == disk;
}

// A command that rewrites what it reads holds its disks before the first read.
void holdDisksForWriting(Run& run, const Request& request) {
    if (!request.disk || !writesDisk(request)) return;
    for (int disk = 0; disk < diskCount; ++disk) {
        if (chosenDisk(run, request, disk)) run.disks.beginWriting(disk);
    }
}

// The command as read, and, once it may run, the disks it works on.
void reportRequest(Run& run, const Request& request, bool validated) {
    CommandReport& report = commandReportOf(run);
    report.requestRead(request);
    if (!validated) return;
    for (int disk = 0; disk < diskCount; ++disk) {
        if (chosenDisk(run, request, disk)) report.diskChosen(Drive::ofDisk(disk));
    }
}

// Ends the command for the disks, however the command ends.
class CommandEnd {
public:
    explicit CommandEnd(Disks& disks) : disks(disks) {}
    ~CommandEnd() { disks.commandEnded(); }
    CommandEnd(const CommandEnd&) = delete;
    CommandEnd& operator=(const CommandEnd&) = delete;

private:
    Disks& disks;
};

// The help page, or validate, repair and call the handler of the request's command.
void carryOut(Run& run, Request request) {
    if (request.command == Command::help) {
        commandReportOf(run).requestRead(request);
        showHelpScreen(run);
        return;
    }
    reportRequest(run, request, false);
    validateRequest(run, request);
    if (commandSpec(request.command).rule == RequestRule::backupTarget) repairBackupTarget(run, request);
    reportRequest(run, request, true);
    holdDisksForWriting(run, request);
    commandSpec(request.command).handler(run, request);
}

} // namespace

void runCommandLine(Run& run, std::string_view commandLine) {
    runRequest(run, [commandLine] { return parseCommandLine(commandLine); });
}

void runRequest(Run& run, const std::function<Request()>& readRequest) {
    const CommandEnd commandEnd(run.disks);
    printBanner(run);
    carryOut(run, readRequest());
}

} // namespace vardock
