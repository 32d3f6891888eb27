#include "backup/backup_file.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "backup/backup_sector.h"
#include "core/exit.h"
#include "core/numeric_value.h"
#include "core/text.h"
#include "disk/sector_access.h"

namespace vardock {

namespace {

constexpr const char* programName = "Vardock";
constexpr const char* lineEnd = "\r\n";
constexpr std::size_t headerLines = 3;
constexpr std::size_t dataLines = 16;
constexpr std::size_t fileLines = headerLines + dataLines;
constexpr std::size_t bytesPerLine = 32;
constexpr std::size_t dataCharacters = 2 * bytesPerLine;   // characters 1-64
constexpr std::size_t checksumCharacters = 4;              // characters 65-68
constexpr std::size_t dataLineLength = dataCharacters + checksumCharacters;
// No line of a backup file comes near this length; a longer one makes the file corrupt.
constexpr std::size_t maxLineLength = 1024;
// The most that the reader looks at: 19 lines of the longest length with CR LF. A file whose
// lines all fit shows all of them within it, and a longer line shows more than maxLineLength.
constexpr std::size_t maxTextBytes = fileLines * (maxLineLength + 2);

// Sum over the 32 bytes of (value + position), positions counted from 1.
unsigned lineChecksum(std::string_view bytes) {
    unsigned sum = 0;
    for (std::size_t j = 0; j < bytesPerLine; ++j) {
        sum += static_cast<unsigned char>(bytes[j]) + static_cast<unsigned>(j + 1);
    }
    return sum;
}

// The first `wanted` lines of the text. A line ends at CR LF, at a lone LF or at a lone CR;
// a last line without an end counts as a line.
std::vector<std::string_view> firstLines(std::string_view text, std::size_t wanted) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size() && lines.size() < wanted) {
        const auto isLineEnd = [](char c) { return c == '\r' || c == '\n'; };
        const auto endAt = std::find_if(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), isLineEnd);
        const std::size_t end = endAt == text.end() ? std::string_view::npos : static_cast<std::size_t>(endAt - text.begin());
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
        if (text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
    }
    return lines;
}

// Hexadecimal digits read as the program reads every number: a character that is not a digit
// ends the number, and no leading digit gives 0.
unsigned hexValue(std::string_view digits) {
    const double value = hexadecimalValue(digits.substr(0, checksumCharacters));
    return value > 0 ? static_cast<unsigned>(std::min(value, 65535.0)) : 0;
}

// Characters 65-68 of a full data line; the last four characters of a shorter one.
unsigned storedChecksum(std::string_view line) {
    if (line.size() >= dataLineLength) return hexValue(line.substr(dataCharacters, checksumCharacters));
    const std::size_t from = line.size() > checksumCharacters ? line.size() - checksumCharacters : 0;
    return hexValue(line.substr(from));
}

// Decodes the 32 pairs of a data line (pair j at characters 2j-1 and 2j, 0 where the line is
// too short) into bytes; true when their checksum is the one the line carries.
bool decodeDataLine(std::string_view line, std::string& bytes) {
    unsigned sum = 0;
    for (std::size_t j = 1; j <= bytesPerLine; ++j) {
        const unsigned value = hexValue(charactersAt(line, 2 * j - 2, 2));
        bytes.push_back(static_cast<char>(value));
        sum += value + static_cast<unsigned>(j);
    }
    return sum == storedChecksum(line);
}

bool headerFits(const std::vector<std::string_view>& lines, const std::string& formatIdentity, Drive drive) {
    const std::string driveNumber = std::to_string(drive.bios());
    const std::string_view line3 = lines[2];
    return lines[0] == programName && lines[1] == formatIdentity && line3.size() <= maxLineLength &&
           line3.substr(0, 3) == "MBR" &&
           line3.size() >= driveNumber.size() && line3.substr(line3.size() - driveNumber.size()) == driveNumber;
}

// Prints the two lines of a refused backup file and records level 2.
void refuseBackupFile(Run& run, const std::string& detail) {
    run.screen.endLine();
    run.screen.printLine("- Backup MBR validate failed;");
    run.screen.printLine(detail);
    raiseExitLevel(run, 2);
}

// True when the text read back from the file holds exactly the stored image, and holds it as a
// valid backup for the drive (header and line checksums too): a file reported as verified can
// always be read back by readBackupFile.
bool holdsStoredImage(const std::string& text, const std::string& formatIdentity, const SectorBuffer& storedImage,
                      Drive drive) {
    BackupTextReading reading = readBackupText(text, formatIdentity, drive);
    return reading.verdict == BackupTextVerdict::valid && reading.storedImage == storedImage;
}

} // namespace

std::string backupFileName(const std::string& fileName, Drive drive) {
    return fileName + "." + std::to_string(drive.bios());
}

std::string backupFileText(const std::string& formatIdentity, const SectorBuffer& storedImage, Drive drive) {
    std::string text =
        std::string(programName) + lineEnd + formatIdentity + lineEnd + "MBR" + std::to_string(drive.bios()) + lineEnd;
    text.reserve(text.size() + dataLines * (dataLineLength + 2));
    SectorBuffer image = storedImage;
    image.resize(sectorSize, '\0');
    for (std::size_t k = 0; k < dataLines; ++k) {
        const std::string_view bytes = std::string_view(image).substr(k * bytesPerLine, bytesPerLine);
        for (char byte : bytes) text += hexByte(static_cast<std::uint8_t>(byte));
        text += hexWord(lineChecksum(bytes));
        text += lineEnd;
    }
    return text;
}

BackupTextReading readBackupText(const std::string& text, const std::string& formatIdentity, Drive drive) {
    BackupTextReading reading;
    const std::vector<std::string_view> lines = firstLines(text, fileLines);
    if (lines.size() < headerLines) return reading;
    if (!headerFits(lines, formatIdentity, drive)) {
        reading.verdict = BackupTextVerdict::wrongHeader;
        return reading;
    }
    const auto overlong = [](std::string_view line) { return line.size() > maxLineLength; };
    if (std::any_of(lines.begin(), lines.end(), overlong)) {
        reading.verdict = BackupTextVerdict::corrupt;
        return reading;
    }
    if (lines.size() < fileLines) return reading;
    std::string image;
    image.reserve(sectorSize);
    for (std::size_t k = headerLines; k < fileLines; ++k) {
        if (!decodeDataLine(lines[k], image)) {
            reading.verdict = BackupTextVerdict::corrupt;
            return reading;
        }
    }
    reading.storedImage = image;
    reading.verdict = endsInBackupMarker(reading.storedImage) ? BackupTextVerdict::valid : BackupTextVerdict::noMarker;
    return reading;
}

bool writeBackupFile(Run& run, const SectorBuffer& image, const std::string& name, Drive drive) {
    const SectorBuffer storedImage = backupForm(image);
    StagedFile staged;
    requireFile(run.files.stageFile(name, backupFileText(backupFormatIdentity, storedImage, drive), staged));
    std::string readBack;
    requireStagedFile(run.files, staged, run.files.readStaged(staged, readBack));
    if (!holdsStoredImage(readBack, backupFormatIdentity, storedImage, drive)) {
        run.files.discardStaged(staged);
        run.screen.printLine("- Verify failed; backup NOT written to file " + name);
        commandReportOf(run).stored(drive, StoredPlace{std::nullopt, name}, false);
        raiseExitLevel(run, 2);
        return false;
    }
    requireStagedFile(run.files, staged, run.files.commitStaged(staged));
    run.screen.printLine("Backup written to file " + name + ", verified");
    commandReportOf(run).stored(drive, StoredPlace{std::nullopt, name}, true);
    return true;
}

SectorBuffer readBackupFile(Run& run, Drive drive, const std::string& name) {
    run.screen.print("Validating MBR backup...");
    std::string text;
    requireFile(run.files.readFileHead(name, maxTextBytes, text));
    BackupTextReading reading = readBackupText(text, backupFormatIdentity, drive);
    switch (reading.verdict) {
    case BackupTextVerdict::valid:
        run.screen.printLine("Ok");
        return withSignature(reading.storedImage);
    case BackupTextVerdict::tooShort:
        raiseFileFailure(FileError::inputPastEnd);
    case BackupTextVerdict::corrupt:
        refuseBackupFile(run, "  Contents of " + name + " possibly corrupted");
        return SectorBuffer();
    case BackupTextVerdict::wrongHeader:
    case BackupTextVerdict::noMarker:
        break;
    }
    refuseBackupFile(run, "  " + name + " does not contain valid MBR backup / wrong drive selected");
    return SectorBuffer();
}

} // namespace vardock
