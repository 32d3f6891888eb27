// The program entry: the Linux program's own options, then one run of Vardock.
#include <exception>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/program.h"
#include "linux/disk_listing.h"
#include "linux/linux_system.h"
#include "linux/standard_streams.h"

namespace {

int runWithSystem(const vardock::ProgramOptions& options) {
    using namespace vardock;
    LinuxSystem system(diskBindingsOf(options), SystemChoices{options.readOnly, options.color, options.noAct});
    try {
        Services platform = system.platform();
        const int code = runProgram(platform, options.commandTail);
        system.finish();
        return code;
    } catch (const std::exception& e) {
        system.finish();
        streams::writeErr(std::string("vardock: unexpected failure: ") + e.what() + "\n");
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
        streams::writeErr(problem + "\n");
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
    return runWithSystem(options);
}

} // namespace

int main(int argc, char** argv) {
    using namespace vardock;
    // Before any disk or file is opened: none may stand on descriptor 0, 1 or 2.
    if (!streams::makeStandardStreamsOpen()) {
        streams::writeErr("vardock: cannot open /dev/null for a closed standard stream\n");
        return 1;
    }
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    return streams::exitCodeAfterOutput(runVardock(args));
}
