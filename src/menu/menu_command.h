#pragma once
// A command that a menu item builds from its answers: the typed request that runs, and the
// answers as they were typed, from which the "EXECUTING : Vardock.exe" row is formatted. Each
// answer goes into one field of the request as a value, so an answer can never add a token.
// The request holds the values in upper case, as the command line reads them: the line input
// gives its answers in upper case already, but the main menu's fixed file name "track0" is not.
#include <string>

#include "core/request.h"

namespace vardock {

// The answers behind a command, as typed; empty where none was given.
struct MenuAnswers {
    std::string disk;    // "a" when the menu itself chose every disk
    std::string pairs;   // PTM's attribute pairs
    std::string sector;  // none for a sector chosen automatically
    std::string file;    // none for the default file name
};

struct MenuCommand {
    Request request;
    MenuAnswers answers;

    // The request with the answered sector number in place. The number is read only when the
    // command runs, after its banner, as the command line reads its /SEC value: a number that
    // does not fit a byte is run-time failure 6 there.
    Request readRequest() const;
};

// The command line that the menu shows for the command: " /kw" (the keyword in lower case,
// with ":pairs" for PTM), " /dsk:" and the disk answer, then " /sec", " /sec:n", " /fil" or
// " /fil:name" after the source.
std::string shownLine(const MenuCommand& command);

class MenuCommandBuilder {
public:
    explicit MenuCommandBuilder(Command command);

    // The disk answer, one character; one that names no disk stays for validation.
    MenuCommandBuilder& disk(const std::string& answer);
    // Every present disk.
    MenuCommandBuilder& allDisks();
    // A backup sector chosen automatically.
    MenuCommandBuilder& autoSector();
    // The sector number answered, read as the command line reads it.
    MenuCommandBuilder& sector(const std::string& answer);
    // A backup file of the default name.
    MenuCommandBuilder& defaultFile();
    // The file name answered.
    MenuCommandBuilder& file(const std::string& answer);
    // PTM's attribute pairs answered.
    MenuCommandBuilder& attributePairs(const std::string& answer);

    MenuCommand build() const { return command_; }

private:
    MenuCommand command_;
};

} // namespace vardock
