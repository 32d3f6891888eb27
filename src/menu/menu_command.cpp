/*
 * Builds a menu command in two parallel forms: the typed request that is executed and the raw
 * answers that are shown. Each builder step sets both, so they describe the same command.
 * shownLine reads the disk, sector, file and pairs from the answers, and readRequest completes the
 * request from the sector answer just before the run.
 */
#include "menu/menu_command.h"

#include "cmdline/commands.h"
#include "cmdline/parser.h"
#include "core/text.h"

namespace vardock {

namespace {

// A spare sector gives " /sec" without an answer and " /sec:5" for the answer "5"; the original
// adds nothing. The file case leaves the switch for the last return.
std::string sourcePart(const MenuCommand& command) {
    switch (command.request.source.kind) {
    case SourceKind::original: return "";
    case SourceKind::spareSector:
        return command.answers.sector.empty() ? " /sec" : " /sec:" + command.answers.sector;
    case SourceKind::file: break;
    }
    return command.answers.file.empty() ? " /fil" : " /fil:" + command.answers.file;
}

} // namespace

std::string shownLine(const MenuCommand& command) {
    std::string line = " /" + lowerCase(commandSpec(command.request.command).keyword);
    if (command.request.command == Command::changeAttributes) line += ":" + command.answers.pairs;
    return line + " /dsk:" + command.answers.disk + sourcePart(command);
}

Request MenuCommand::readRequest() const {
    Request read = request;
    // Applied whatever the source kind is, which is why the builder steps for other sources clear
    // the sector answer. With no answer the request keeps the 0 set by the builder.
    if (!answers.sector.empty()) read.source.sector = sectorNumber(answers.sector);
    return read;
}

MenuCommandBuilder::MenuCommandBuilder(Command command) { command_.request.command = command; }

// The request gets the pairs in upper case, while the shown line repeats them as typed.
MenuCommandBuilder& MenuCommandBuilder::attributePairs(const std::string& answer) {
    command_.request.attributePairs = upperCase(answer);
    command_.answers.pairs = answer;
    return *this;
}

MenuCommandBuilder& MenuCommandBuilder::disk(const std::string& answer) {
    command_.request.disk = DiskSelector::fromText(upperCase(answer));
    command_.answers.disk = answer;
    return *this;
}

MenuCommandBuilder& MenuCommandBuilder::allDisks() {
    command_.request.disk = DiskSelector::all();
    command_.answers.disk = "a";
    return *this;
}

MenuCommandBuilder& MenuCommandBuilder::autoSector() {
    command_.request.source = {SourceKind::spareSector, 0, ""};
    // The answer is cleared so that a number from an earlier sector() call is neither shown nor
    // put into the request.
    command_.answers.sector.clear();
    return *this;
}

MenuCommandBuilder& MenuCommandBuilder::sector(const std::string& answer) {
    // The 0 only holds the place: the answer is turned into a number in readRequest, not here.
    command_.request.source = {SourceKind::spareSector, 0, ""};
    command_.answers.sector = answer;
    return *this;
}

MenuCommandBuilder& MenuCommandBuilder::defaultFile() {
    command_.request.source = {SourceKind::file, 0, ""};
    // A sector answer left over from an earlier step would otherwise be written into this file
    // request by readRequest.
    command_.answers.sector.clear();
    command_.answers.file.clear();
    return *this;
}

MenuCommandBuilder& MenuCommandBuilder::file(const std::string& answer) {
    command_.request.source = {SourceKind::file, 0, upperCase(answer)};
    command_.answers.sector.clear();
    command_.answers.file = answer;
    return *this;
}

} // namespace vardock
