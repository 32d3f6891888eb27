/*
 * A Workspace owns two temporary directories, one for images and one for undo journals, and run
 * starts the binary inside the first. It forks, connects three pipes, applies the environment map
 * in the child alone, then collects both output streams until they close and reaps the child into
 * an Outcome. The file helpers work on names relative to the same directory, so a test prepares
 * files, runs, and reads them back.
 */
#include "e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vardock::e2e {

std::vector<std::string> Outcome::lines() const {
    std::vector<std::string> result;
    std::istringstream stream(out);
    // A final newline adds no empty line, while blank lines in between are kept: "a\n\nb\n" gives
    // three entries. A carriage return stays in its line.
    for (std::string line; std::getline(stream, line);) result.push_back(line);
    return result;
}

Workspace::Workspace() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vardock-e2e-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer,
    // and the pattern then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root = pattern;
    std::string undoPattern = (std::filesystem::temp_directory_path() / "vardock-e2e-undo-XXXXXX").string();
    if (mkdtemp(undoPattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    undoRoot = undoPattern;
    environment["VARDOCK_UNDO_DIR"] = undoRoot.string();
}

Workspace::~Workspace() {
    // The error_code overloads keep a failed removal from throwing out of the destructor.
    std::error_code ignored;
    // Read-only files made by a test would not stop removal: the directory is ours.
    std::filesystem::remove_all(root, ignored);
    // A test may have taken rights away from the undo directory, and its entries cannot be removed
    // without them.
    std::filesystem::permissions(undoRoot, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(undoRoot, ignored);
}

std::filesystem::path Workspace::makeImage(const std::string& name, std::uint64_t sectors, const std::string& mbr) {
    std::filesystem::path p = path(name);
    { std::ofstream create(p, std::ios::binary); }
    // The inner block has closed the new, empty file by now. Growing it fills it with zeros: 2048
    // sectors make 1048576 bytes.
    std::filesystem::resize_file(p, sectors * 512);
    if (!mbr.empty()) writeSector(name, 0, mbr);
    return p;
}

void Workspace::writeFile(const std::string& name, const std::string& content) const {
    std::ofstream file(path(name), std::ios::binary | std::ios::trunc);
    file << content;
}

std::string Workspace::readFile(const std::string& name) const {
    // A file that cannot be opened reads as an empty string.
    std::ifstream file(path(name), std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

std::string Workspace::readSector(const std::string& image, std::uint64_t lba) const {
    std::ifstream file(path(image), std::ios::binary);
    file.seekg(static_cast<std::streamoff>(lba * 512));
    // The result is 512 bytes long in any case; what lies past the end of the image stays zero.
    std::string bytes(512, '\0');
    file.read(bytes.data(), 512);
    return bytes;
}

void Workspace::writeSector(const std::string& image, std::uint64_t lba, const std::string& bytes) const {
    // Opening for both reading and writing keeps the other sectors, where writing alone would
    // truncate the image. It does not create a file, so the image must exist.
    std::fstream file(path(image), std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(lba * 512));
    std::string sized = bytes;
    // Shorter input is padded with zeros and longer input is cut to one sector.
    sized.resize(512, '\0');
    file.write(sized.data(), 512);
}

namespace {

bool namesADisk(const std::vector<std::string>& args) {
    for (const auto& a : args) {
        // Arguments after "--" do not count as options, so a --disk found there does not satisfy
        // the check.
        if (a == "--") break;
        if (a == "--disk" || a.rfind("--disk=", 0) == 0) return true;
    }
    return false;
}

void drain(int fd, std::string& into) {
    char buffer[4096];
    // One read per call. At end of stream or on an error nothing is appended, and run takes the
    // unchanged length as the sign to close.
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
}

} // namespace

Outcome Workspace::run(const std::vector<std::string>& args, const std::string& input) const {
    Outcome outcome;
    if (!namesADisk(args)) {
        ADD_FAILURE() << "refusing to start vardock without --disk";
        return outcome;
    }
    // A child that exits without reading its input would otherwise kill the test process on the
    // write below.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
    pid_t child = fork();
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The child must drop its own copy of in[1], or its standard input would never reach end
        // of file.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        // _exit leaves the child without running the test process's exit handlers or flushing its
        // copied buffers.
        if (chdir(root.c_str()) != 0) _exit(127);
        for (const auto& [name, value] : environment) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        std::vector<char*> argv;
        std::string binary = VARDOCK_BINARY;
        argv.push_back(binary.data());
        // execv wants writable char pointers. They point into these copies, which must not be
        // resized afterwards.
        std::vector<std::string> copies = args;
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    // While the parent held the write ends open, the output pipes would never report their end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (!input.empty()) {
        // The input goes out before any output is read, so it should be short enough for the pipe
        // to hold.
        ssize_t ignored = write(in[1], input.data(), input.size());
        (void)ignored;
    }
    close(in[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        // The limit applies to each wait, so it restarts whenever output arrives.
        if (poll(fds, 2, 30000) <= 0) {
            kill(child, SIGKILL);
            ADD_FAILURE() << "vardock did not finish within 30 s";
            break;
        }
        for (auto& f : fds) {
            // A closed stream has fd -1, which poll skips. POLLHUP counts too, since the end of a
            // pipe may be reported without POLLIN.
            if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP))) continue;
            std::string& into = f.fd == out[0] ? outcome.out : outcome.err;
            std::size_t before = into.size();
            drain(f.fd, into);
            if (into.size() == before) {
                close(f.fd);
                f.fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives 128 plus its number, so the SIGKILL above yields 137.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

std::string fillerMbr(char filler) {
    // 446 + 64 + 2 bytes make exactly one sector.
    std::string mbr(446, filler);
    mbr += std::string(64, '\0');
    mbr += "\x55\xAA";
    return mbr;
}

} // namespace vardock::e2e
