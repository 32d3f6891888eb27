// The program entry: the Linux program's own options, then one run of Vardock.
#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/disk_pins_check.h"
#include "app/json_command.h"
#include "app/options.h"
#include "app/program.h"
#include "app/repair_gpt.h"
#include "app/undo.h"
#include "core/printable_text.h"
#include "linux/disk_listing.h"
#include "linux/disk_setup.h"
#include "linux/ending_signals.h"
#include "linux/linux_system.h"
#include "linux/standard_streams.h"

using namespace vardock;

namespace {

// After a run that wrote a disk, on a terminal: where its journal is and how to take it back.
void sayWhereTheJournalIs(DiskSetup& setup, const ProgramOptions& options) {
    const std::optional<std::string> journal = setup.closeJournal();
    if (journal && streams::errorIsTerminal()) streams::writeErr(undoHintLine(*journal, options));
}

// A command or the menus, on the run's disks and files and the system's terminal; with --json,
// on the disks and files as watched.
int runOnSystem(const ProgramOptions& options, DiskSetup& setup, LinuxSystem& system, JsonCommand* json) {
    try {
        const Services platform = system.platform();
        Services services = json != nullptr ? json->watched(platform) : platform;
        const int code = runProgram(services, options.commandTail);
        system.finish();
        sayWhereTheJournalIs(setup, options);
        return code;
    } catch (const std::exception& e) {
        system.finish();
        streams::writeErr("vardock: unexpected failure: " + printableText(e.what()) + "\n");
    } catch (...) {
        system.finish();
        streams::writeErr("vardock: unexpected failure\n");
    }
    return 4;
}

int runCommandOrMenus(const ProgramOptions& options, DiskSetup* setUp) {
    DiskSetup& setup = *setUp;
    LinuxSystem system(setup, options.color, options.json ? ScreenOutput::hidden : ScreenOutput::shown);
    if (!options.json) return runOnSystem(options, setup, system, nullptr);
    JsonCommand json(setup);
    const int code = runOnSystem(options, setup, system, &json);
    streams::writeOut(json.document(options.commandTail, code));
    return code;
}

int showHelp(const ProgramOptions&, DiskSetup*) {
    streams::writeOut(usageText());
    return 0;
}

int showVersion(const ProgramOptions&, DiskSetup*) {
    streams::writeOut(versionText());
    return 0;
}

// --list opens each disk for reading only, by its own means, and builds no write set-up.
int listDisks(const ProgramOptions& options, DiskSetup*) {
    const auto bindings = diskBindingsOf(options);
    streams::writeOut(options.json ? diskListingJson(listedDisks(bindings, options.readOnly))
                                   : diskListing(bindings, options.readOnly));
    return 0;
}

int listJournals(const ProgramOptions&, DiskSetup* setUp) { return listUndoJournals(*setUp); }

int takeBackJournal(const ProgramOptions& options, DiskSetup* setUp) { return runUndo(options, *setUp); }

// --repair-gpt N: one action on the run's disks, through the same write policy as a command.
int repairDiskGpt(const ProgramOptions& options, DiskSetup* disks) {
    const GptRepairRun run = repairGpt(disks->disks(), options.repairDisk, options.noAct);
    if (!run.found.empty()) streams::writeOut(run.found + "\n");
    if (!run.done.empty()) streams::writeOut(run.done + "\n");
    for (const std::string& line : run.notices) streams::writeErr("vardock: " + printableText(line) + "\n");
    if (run.exitCode == 3) {
        if (const std::string cause = disks->writeRefusalCause(options.repairDisk); !cause.empty()) streams::writeErr(cause + "\n");
    }
    sayWhereTheJournalIs(*disks, options);
    return run.exitCode;
}

// Each mode of the program, and the stage at which it joins the one set-up: after the options
// alone, with the disks opened for reading only, or with the disks and files that the write
// policy makes (read-only, no-act, force and the journal as the options say).
enum class SetUp { optionsOnly, readingDisks, writePolicy };
struct Mode {
    ProgramOptions::Request request;
    SetUp setUp;
    // The set-up is none for a mode that joins after the options alone.
    int (*run)(const ProgramOptions&, DiskSetup* setUp);
};
constexpr Mode modes[] = {
    {ProgramOptions::Request::help, SetUp::optionsOnly, showHelp},
    {ProgramOptions::Request::version, SetUp::optionsOnly, showVersion},
    {ProgramOptions::Request::list, SetUp::optionsOnly, listDisks},
    {ProgramOptions::Request::undoList, SetUp::readingDisks, listJournals},
    {ProgramOptions::Request::undo, SetUp::writePolicy, takeBackJournal},
    {ProgramOptions::Request::repairGpt, SetUp::writePolicy, repairDiskGpt},
    {ProgramOptions::Request::run, SetUp::writePolicy, runCommandOrMenus},
};

// The --expect pins on the disks just opened, before the mode reads anything for its work: a
// pin that fails is an option error, and nothing is read, written or journalled.
bool pinsHold(const ProgramOptions& options, DiskSetup& setup) {
    const std::string failure = checkDiskPins(options.pins, setup.disks(), setup.disks());
    if (!failure.empty()) streams::writeErr(printableText(failure) + "\n");
    return failure.empty();
}

int runVardock(const std::vector<std::string>& args) {
    ProgramOptions options;
    if (std::string problem = parseProgramOptions(args, options); !problem.empty()) {
        streams::writeErr(printableText(problem) + "\n");
        return 1;
    }
    const auto mode = std::find_if(std::begin(modes), std::end(modes), [&](const Mode& m) { return m.request == options.request; });
    if (mode == std::end(modes)) return 4;
    if (mode->setUp == SetUp::optionsOnly) {
        if (mode->request == ProgramOptions::Request::list && !options.pins.empty()) {
            // --list opens the disks by its own means; the pins are checked on them opened to read.
            DiskSetup reading(diskBindingsOf(options), writePolicyOf(options).readingOnly(), commandLineText(args));
            if (!pinsHold(options, reading)) return 1;
        }
        return mode->run(options, nullptr);
    }
    const WritePolicy policy = writePolicyOf(options);
    DiskSetup setup(diskBindingsOf(options), mode->setUp == SetUp::readingDisks ? policy.readingOnly() : policy,
                    commandLineText(args));
    if (!pinsHold(options, setup)) return 1;
    return mode->run(options, &setup);
}

} // namespace

int main(int argc, char** argv) {
    // A closed pipe makes a write fail, which is lost output, never an end between two sector
    // writes.
    endingSignals::ignoreBrokenPipe();
    // Before any disk or file is opened: none may stand on descriptor 0, 1 or 2.
    if (!streams::makeStandardStreamsOpen()) {
        streams::writeErr("vardock: cannot open /dev/null for a closed standard stream\n");
        return 1;
    }
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    return streams::exitCodeAfterOutput(runVardock(args));
}
