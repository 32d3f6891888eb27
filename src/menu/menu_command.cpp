#include "menu/menu_command.h"

#include <cctype>

#include "cmdline/commands.h"
#include "cmdline/parser.h"

namespace vardock {

namespace {

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string upperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

} // namespace

MenuCommandBuilder::MenuCommandBuilder(Command command) : commandPart_(" /" + lowerCase(commandSpec(command).keyword)) {
    request_.command = command;
}

MenuCommandBuilder& MenuCommandBuilder::attributePairs(const std::string& answer) {
    request_.attributePairs = upperCase(answer);
    commandPart_ += ":" + answer;
    return *this;
}

MenuCommand MenuCommandBuilder::build() const {
    return {request_, commandPart_ + diskPart_ + sourcePart_, sectorAnswer_};
}

Request MenuCommand::readRequest() const {
    Request read = request;
    if (!sectorAnswer.empty()) read.source.sector = sectorNumber(sectorAnswer);
    return read;
}

MenuCommandBuilder& MenuCommandBuilder::disk(const std::string& answer) {
    request_.disk = DiskSelector::fromText(upperCase(answer));
    diskPart_ = " /dsk:" + answer;
    return *this;
}

MenuCommandBuilder& MenuCommandBuilder::allDisks() {
    request_.disk = DiskSelector::all();
    diskPart_ = " /dsk:a";
    return *this;
}

MenuCommandBuilder& MenuCommandBuilder::autoSector() {
    request_.source = {SourceKind::spareSector, 0, ""};
    sectorAnswer_.clear();
    sourcePart_ = " /sec";
    return *this;
}

MenuCommandBuilder& MenuCommandBuilder::sector(const std::string& answer) {
    request_.source = {SourceKind::spareSector, 0, ""};
    sectorAnswer_ = answer;
    sourcePart_ = " /sec:" + answer;
    return *this;
}

MenuCommandBuilder& MenuCommandBuilder::defaultFile() {
    request_.source = {SourceKind::file, 0, ""};
    sectorAnswer_.clear();
    sourcePart_ = " /fil";
    return *this;
}

MenuCommandBuilder& MenuCommandBuilder::file(const std::string& answer) {
    request_.source = {SourceKind::file, 0, upperCase(answer)};
    sectorAnswer_.clear();
    sourcePart_ = " /fil:" + answer;
    return *this;
}

} // namespace vardock
