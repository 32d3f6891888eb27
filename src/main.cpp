// The program entry: the Linux program's own options, then one run of Vardock.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "frame/program.h"
#include "platform/linux/disk_listing.h"
#include "platform/linux/linux_system.h"

namespace {

void writeTo(std::FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char** argv) {
    using namespace vardock;
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    ProgramOptions options;
    if (std::string problem = parseProgramOptions(args, options); !problem.empty()) {
        writeTo(stderr, problem + "\n");
        return 1;
    }
    if (options.request == ProgramOptions::Request::help) {
        writeTo(stdout, usageText());
        return 0;
    }
    if (options.request == ProgramOptions::Request::version) {
        writeTo(stdout, versionText());
        return 0;
    }
    if (options.request == ProgramOptions::Request::list) {
        writeTo(stdout, diskListing(diskBindingsOf(options), options.readOnly));
        return 0;
    }
    LinuxSystem system(options);
    try {
        Platform platform = system.platform();
        const int code = runProgram(platform, options.commandTail);
        system.finish();
        return code;
    } catch (const std::exception& e) {
        system.finish();
        writeTo(stderr, std::string("vardock: unexpected failure: ") + e.what() + "\n");
    } catch (...) {
        system.finish();
        writeTo(stderr, "vardock: unexpected failure\n");
    }
    return 4;
}
