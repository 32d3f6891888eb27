#pragma once
// A command that a menu item builds from its answers: the typed request that runs, and the
// command line that the "EXECUTING : Vardock.exe" row shows. Each answer goes into one field
// of the request as a value, so an answer can never add a token; the shown line is written
// alongside, field by field, with the answers as they were typed.
#include <string>

#include "core/request.h"

namespace vardock {

struct MenuCommand {
    Request request;
    std::string shownLine;  // " /bck /dsk:0 /fil:NAME"
    // A sector number answered, read only when the command runs, after its banner, as the
    // command line reads its /SEC value: a number that does not fit a byte is run-time
    // failure 6 there.
    std::string sectorAnswer;

    // The request with the answered sector number in place.
    Request readRequest() const;
};

class MenuCommandBuilder {
public:
    // " /kw": the command's keyword in lower case.
    explicit MenuCommandBuilder(Command command);

    // " /dsk:n": the disk answer, one character; one that names no disk stays for validation.
    MenuCommandBuilder& disk(const std::string& answer);
    // " /dsk:a": every present disk.
    MenuCommandBuilder& allDisks();
    // " /sec": a backup sector chosen automatically.
    MenuCommandBuilder& autoSector();
    // " /sec:n": the sector number answered, read as the command line reads it.
    MenuCommandBuilder& sector(const std::string& answer);
    // " /fil": a backup file of the default name.
    MenuCommandBuilder& defaultFile();
    // " /fil:name": the file name answered.
    MenuCommandBuilder& file(const std::string& answer);

    // PTM's ":XyXy" after the keyword: the attribute pairs answered.
    MenuCommandBuilder& attributePairs(const std::string& answer);

    // The request, and the line: the command, the disk and the source, in that order.
    MenuCommand build() const;

private:
    Request request_;
    std::string commandPart_;
    std::string diskPart_;
    std::string sourcePart_;
    std::string sectorAnswer_;
};

} // namespace vardock
