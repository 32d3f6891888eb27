// The program entry: the Linux program's own options, then one run of Vardock.
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/program.h"
#include "app/undo.h"
#include "linux/disk_listing.h"
#include "linux/ending_signals.h"
#include "linux/linux_system.h"
#include "linux/printable_text.h"
#include "linux/standard_streams.h"
#include "linux/undo_journal_file.h"

namespace {

// After a run that wrote a disk, on a terminal: where its journal is and how to take it back.
void closeUndoJournal(vardock::UndoJournalFile& journal, const vardock::ProgramOptions& options) {
    using namespace vardock;
    journal.close();
    if (journal.made() && streams::errorIsTerminal()) streams::writeErr(undoHintLine(journal.path(), options));
}

int runWithSystem(const vardock::ProgramOptions& options, const std::string& commandLine) {
    using namespace vardock;
    // Kept unless told not to; a run that may not write needs none.
    std::optional<UndoJournalFile> journal;
    if (!options.noUndo && !options.readOnly && !options.noAct) journal.emplace(undoPlace(), commandLine);
    LinuxSystem system(diskBindingsOf(options), SystemChoices{options.readOnly, options.color, options.noAct, options.force});
    if (journal) system.keepUndoJournal(&*journal);
    try {
        Services platform = system.platform();
        const int code = runProgram(platform, options.commandTail);
        system.finish();
        if (journal) closeUndoJournal(*journal, options);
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

int runVardock(const std::vector<std::string>& args) {
    using namespace vardock;
    ProgramOptions options;
    if (std::string problem = parseProgramOptions(args, options); !problem.empty()) {
        streams::writeErr(printableText(problem) + "\n");
        return 1;
    }
    if (options.request == ProgramOptions::Request::help) {
        streams::writeOut(usageText());
        return 0;
    }
    if (options.request == ProgramOptions::Request::version) {
        streams::writeOut(versionText());
        return 0;
    }
    if (options.request == ProgramOptions::Request::list) {
        const auto bindings = diskBindingsOf(options);
        streams::writeOut(options.json ? diskListingJson(listedDisks(bindings, options.readOnly))
                                       : diskListing(bindings, options.readOnly));
        return 0;
    }
    if (options.request == ProgramOptions::Request::undo) return runUndo(options, commandLineText(args));
    if (options.request == ProgramOptions::Request::undoList) return listUndoJournals(options);
    return runWithSystem(options, commandLineText(args));
}

} // namespace

int main(int argc, char** argv) {
    using namespace vardock;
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
