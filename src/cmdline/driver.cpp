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

// The help page, or validate, repair and call the handler of the request's command.
void carryOut(Run& run, Request request) {
    if (request.command == Command::help) {
        showHelpScreen(run);
        return;
    }
    validateRequest(run, request);
    if (commandSpec(request.command).rule == RequestRule::backupTarget) repairBackupTarget(run, request);
    commandSpec(request.command).handler(run, request);
}

} // namespace

void runCommandLine(Run& run, std::string_view commandLine) {
    runRequest(run, [commandLine] { return parseCommandLine(commandLine); });
}

void runRequest(Run& run, const std::function<Request()>& readRequest) {
    printBanner(run);
    carryOut(run, readRequest());
}

} // namespace vardock
