/*
 * Turns the words of the command line into ProgramOptions, and these into the write policy and
 * disk bindings of a run. parseProgramOptions applies each option as it is read; what depends on
 * other options waits in an OptionTally until the loop has ended. Then come the checks between
 * disks, geometries and pins, the check of the command tail, and settleRequest, which picks the
 * one request. Errors travel as text: an empty string means success, and the first other text ends
 * the parse with the options partly filled. writePolicyOf and diskBindingsOf read the result
 * without checking it again.
 */
#include "app/options.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "actions/mbr/boot_code.h"
#include "cmdline/parser.h"
#include "core/exit.h"
#include "linux/disk_listing.h"
#include "linux/disk_paths.h"
#include "vardock_version.h"

namespace vardock {

namespace {

// Gives the refusals one shape, for example "vardock: --list: is given twice". Helpers such as
// splitDiskNumber return the bare problem, and their caller wraps it here once, so the prefix is
// not doubled.
std::string optionError(const std::string& option, const std::string& problem) {
    return "vardock: " + option + ": " + problem;
}

// A whole decimal number within [low, high]; false for anything else.
bool parseNumber(const std::string& text, int low, int high, int& value) {
    // Five digits at most keep the sum at 99999 or less, so the int cannot overflow before the
    // range is tested. Leading zeros count as digits: "00063" is read as 63, "000063" is refused.
    // A sign or a space fails the digit test below.
    if (text.empty() || text.size() > 5) return false;
    int number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    if (number < low || number > high) return false;
    // Written only on success; after a refusal the caller's variable still holds what it held
    // before.
    value = number;
    return true;
}

// "N=REST": the disk number and the text after "=". Returns an empty text or the problem.
std::string splitDiskNumber(const std::string& value, int& disk, std::string& rest) {
    // The first "=" splits, so the rest may hold more of them: "0=a=b.img" gives disk 0 and
    // "a=b.img".
    const std::size_t equals = value.find('=');
    if (equals == std::string::npos) return "expected N=..., with N the disk number 0 to 3";
    // A value that begins with "=" has an empty number, which parseNumber refuses. On success the
    // disk is 0 to 3, which lets the callers use it as an index into the arrays of four without a
    // further test.
    if (!parseNumber(value.substr(0, equals), 0, 3, disk)) return "the disk number must be 0, 1, 2 or 3";
    rest = value.substr(equals + 1);
    return {};
}

// Each check runs only while no problem is known, so the first one found is reported and the disk
// number is known to be valid before it is used as an index. The options change only after the
// last check.
std::string parseDiskOption(const std::string& option, const std::string& value, ProgramOptions& options) {
    int disk = 0;
    std::string path;
    std::string problem = splitDiskNumber(value, disk, path);
    if (problem.empty()) problem = checkDiskPath(path);
    // An empty path is the mark of a disk that is not bound, here and in the checks after the
    // parse.
    if (problem.empty() && !options.diskPaths[static_cast<std::size_t>(disk)].empty()) {
        problem = "disk " + std::to_string(disk) + " is bound twice";
    }
    if (!problem.empty()) return optionError(option + " " + value, problem);
    options.diskPaths[static_cast<std::size_t>(disk)] = path;
    // This flag makes diskBindingsOf leave the machine's own disks out, and it turns on the checks
    // that a geometry, a pin or a repair names a bound disk.
    options.anyDiskBound = true;
    return {};
}

// Follows the pattern of parseDiskOption: split the number off, collect the first problem, and
// store the geometry only when all three counts are in range.
std::string parseGeometryOption(const std::string& option, const std::string& value, ProgramOptions& options) {
    int disk = 0;
    std::string counts;
    std::string problem = splitDiskNumber(value, disk, counts);
    GeometryCounts g;
    if (problem.empty()) {
        const std::size_t first = counts.find('/');
        // Without a first slash the second is npos as well, so one test below refuses both "1024"
        // and "1024/255"; that test also refuses a third slash. For "1024/255/63" the slashes
        // stand at 4 and 8, and the heads are the 8 - 4 - 1 = 3 characters from position 5.
        const std::size_t second = first == std::string::npos ? first : counts.find('/', first + 1);
        if (second == std::string::npos || counts.find('/', second + 1) != std::string::npos) {
            problem = "expected N=C/H/S, for example 0=1024/255/63";
        } else if (!parseNumber(counts.substr(0, first), 1, 1024, g.cylinders)) {
            problem = "cylinders must be 1 to 1024";
        } else if (!parseNumber(counts.substr(first + 1, second - first - 1), 1, 255, g.heads)) {
            problem = "heads must be 1 to 255";
        } else if (!parseNumber(counts.substr(second + 1), 1, 63, g.sectors)) {
            problem = "sectors per track must be 1 to 63";
        } else if (options.geometry[static_cast<std::size_t>(disk)]) {
            // A second geometry for a disk is refused even when its counts equal the first.
            problem = "disk " + std::to_string(disk) + " has two geometries";
        }
    }
    if (!problem.empty()) return optionError(option + " " + value, problem);
    options.geometry[static_cast<std::size_t>(disk)] = g;
    return {};
}

std::string parseExpectOption(const std::string& option, const std::string& value, ProgramOptions& options) {
    DiskPin pin;
    std::string pinned;
    std::string problem = splitDiskNumber(value, pin.disk, pinned);
    if (problem.empty()) problem = parsePinValue(pinned, pin);
    if (!problem.empty()) return optionError(option + " " + value, problem);
    // Pins add up instead of replacing one another: --expect can be repeated for the same disk,
    // and diskBindingsOf later hands that disk all of them.
    options.pins.push_back(pin);
    return {};
}

// Two disks bound to one file or device would hold one set of sectors under two numbers.
std::string checkDistinctDisks(const ProgramOptions& options) {
    const auto bound = std::count_if(options.diskPaths.begin(), options.diskPaths.end(),
                                     [](const std::string& path) { return !path.empty(); });
    // With fewer than two bound disks there is no pair to compare, so no path is looked up.
    if (bound < 2) return {};
    std::array<std::optional<DiskIdentity>, 4> identities;
    for (std::size_t n = 0; n < identities.size(); ++n) {
        if (options.diskPaths[n].empty()) continue;
        // A path that yields no identity is left out of the comparison and is no error at this
        // point.
        identities[n] = identityOf(options.diskPaths[n]);
        // Comparing only with lower numbers takes each pair once. The error therefore names the
        // higher disk number and cites the lower one, whichever was typed first, and it spells the
        // option --disk even when -d was used.
        for (std::size_t earlier = 0; earlier < n; ++earlier) {
            if (identities[n] && identities[earlier] && identities[n]->sameAs(*identities[earlier])) {
                return optionError("--disk " + std::to_string(n) + "=" + options.diskPaths[n],
                                   "the same file or device as disk " + std::to_string(earlier) + " (" +
                                       options.diskPaths[earlier] + ")");
            }
        }
    }
    return {};
}

// Once any disk is bound, a geometry can only be for a bound disk.
std::string checkGeometriesBound(const ProgramOptions& options, const std::array<std::string, 4>& geometryValues) {
    // With no disk bound, the geometry goes to the default disk of the same number, so there is
    // nothing to refuse.
    if (!options.anyDiskBound) return {};
    for (std::size_t n = 0; n < options.geometry.size(); ++n) {
        if (options.geometry[n] && options.diskPaths[n].empty()) {
            // Quotes the value as typed, which the parsed counts could not give back:
            // "1=0100/16/63" is shown with its leading zero.
            return optionError("--geometry " + geometryValues[n],
                               "disk " + std::to_string(n) + " is not bound (no --disk " + std::to_string(n) + "=PATH)");
        }
    }
    return {};
}

// Once any disk is bound, a pin can only be for a bound disk.
std::string checkPinsBound(const ProgramOptions& options) {
    // As for geometries, a pin without any bound disk applies to the default disk of its number.
    // No typed text is kept for pins, so the error line gets its value from pinText.
    if (!options.anyDiskBound) return {};
    for (const DiskPin& pin : options.pins) {
        if (options.diskPaths[static_cast<std::size_t>(pin.disk)].empty()) {
            const std::string n = std::to_string(pin.disk);
            return optionError("--expect " + pinText(pin), "disk " + n + " is not bound (no --disk " + n + "=PATH)");
        }
    }
    return {};
}

} // namespace

namespace {

// Each name has one row in optionTable and one case in applyOption. A new option needs both, and
// its lines in usageText.
enum class OptionName { disk, geometry, expect, readOnly, force, noAct, noUndo, undo, undoList, repairGpt, color, list, json, help, version };
// A required value may follow "=" or be the next word. An optional one is taken only after "=", so
// in "--undo x" the x is left for the command tail. With none, an "=" is an error.
enum class OptionValue { none, required, optional };

// One row per option: its short letter (0 for none), its long name and its value.
struct OptionRow {
    char letter;
    std::string_view longName;
    OptionValue value;
    OptionName name;
    std::string_view valueForm;  // what the value looks like, for the error line
};

// The rows with an optional value have no short letter, and readShortOptions relies on that: it
// gives a letter a value only when the value is required.
constexpr OptionRow optionTable[] = {
    {'d', "--disk", OptionValue::required, OptionName::disk, "N=PATH"},
    {'g', "--geometry", OptionValue::required, OptionName::geometry, "N=C/H/S"},
    {0, "--expect", OptionValue::required, OptionName::expect, "N=FIELD:VALUE"},
    {'r', "--read-only", OptionValue::none, OptionName::readOnly, ""},
    {'f', "--force", OptionValue::none, OptionName::force, ""},
    {'n', "--no-act", OptionValue::none, OptionName::noAct, ""},
    {0, "--no-undo", OptionValue::none, OptionName::noUndo, ""},
    {0, "--undo", OptionValue::optional, OptionName::undo, "JOURNAL"},
    {0, "--undo-list", OptionValue::none, OptionName::undoList, ""},
    {0, "--repair-gpt", OptionValue::required, OptionName::repairGpt, "N"},
    {0, "--color", OptionValue::optional, OptionName::color, "auto, always or never"},
    {'l', "--list", OptionValue::none, OptionName::list, ""},
    {'J', "--json", OptionValue::none, OptionName::json, ""},
    {'h', "--help", OptionValue::none, OptionName::help, ""},
    {'V', "--version", OptionValue::none, OptionName::version, ""},
};

// The whole name must match, so a shortened "--read" is unknown and "--undo" cannot be confused
// with "--undo-list". The result points into the constant table and stays valid for the whole run;
// nullptr means unknown.
const OptionRow* rowByLongName(std::string_view name) {
    for (const auto& row : optionTable) {
        if (row.longName == name) return &row;
    }
    return nullptr;
}

const OptionRow* rowByLetter(char letter) {
    for (const auto& row : optionTable) {
        // Rows without a letter hold 0 and are passed over, so a zero character in a word cannot
        // match one of them.
        if (row.letter != 0 && row.letter == letter) return &row;
    }
    return nullptr;
}

// One option as it was found on the command line.
struct FoundOption {
    // applyOption follows this pointer without a test, so the readers return an error instead of
    // passing on an option whose row was not found.
    const OptionRow* row = nullptr;
    std::string spelled;  // as the user typed it, for the error line
    std::string value;
    // Tells "--undo" from "--undo=", where the value is empty in both cases.
    bool hasValue = false;
};

// Everything of the command line that is decided only once every option has been read.
struct OptionTally {
    bool help = false;
    bool version = false;
    bool list = false;
    bool json = false;
    bool undo = false;
    bool undoList = false;
    bool repairGpt = false;
    // The --geometry values as typed, by disk number, for checkGeometriesBound.
    std::array<std::string, 4> geometryValues;
};

// Only these exact lower-case words count; anything else, the empty text of "--color=" included,
// gives nullopt and becomes an option error in the caller.
std::optional<ColorChoice> colorChoiceOf(const std::string& text) {
    if (text == "auto") return ColorChoice::automatic;
    if (text == "always") return ColorChoice::always;
    if (text == "never") return ColorChoice::never;
    return std::nullopt;
}

// A mode given twice (two --repair-gpt, say) would run one of them: an option error.
std::string modeTwice(const FoundOption& found) { return optionError(found.spelled, "is given twice"); }

// Applies one option that a reader has found. Settings go straight into the options, while the
// modes and --json are mostly noted in the tally, because their meaning depends on what else is
// given. Options are applied in the order typed, so the last of several --color wins.
std::string applyOption(const FoundOption& found, ProgramOptions& options, OptionTally& tally) {
    switch (found.row->name) {
    case OptionName::disk:
        return parseDiskOption(found.spelled, found.value, options);
    case OptionName::geometry: {
        if (std::string problem = parseGeometryOption(found.spelled, found.value, options); !problem.empty()) {
            return problem;
        }
        int disk = 0;
        std::string counts;
        // The result needs no test: parseGeometryOption has just accepted the same value. The
        // split is repeated only to learn which slot the typed text belongs in.
        splitDiskNumber(found.value, disk, counts);
        tally.geometryValues[static_cast<std::size_t>(disk)] = found.value;
        return {};
    }
    case OptionName::expect:
        return parseExpectOption(found.spelled, found.value, options);
    case OptionName::color: {
        // Without a value --color means auto. Both arms become an optional, so the one test below
        // catches a wrong word and lets the default through.
        const auto choice = found.hasValue ? colorChoiceOf(found.value) : ColorChoice::automatic;
        if (!choice) return optionError(found.spelled + "=" + found.value, "expected auto, always or never");
        options.color = *choice;
        return {};
    }
    // Switches like this one may be repeated without harm, while --undo, --undo-list, --repair-gpt
    // and --list are refused the second time.
    case OptionName::readOnly: options.readOnly = true; return {};
    case OptionName::force: options.force = true; return {};
    case OptionName::noAct: options.noAct = true; return {};
    case OptionName::noUndo: options.noUndo = true; return {};
    case OptionName::undo:
        if (tally.undo) return modeTwice(found);
        tally.undo = true;
        // An empty undoJournal later means that no journal was named with the option, so "--undo="
        // has to be refused here or it would pass for a plain --undo.
        if (found.hasValue && found.value.empty()) return optionError(found.spelled + "=", "expected the journal after =");
        options.undoJournal = found.value;
        return {};
    case OptionName::undoList:
        if (tally.undoList) return modeTwice(found);
        tally.undoList = true;
        return {};
    case OptionName::repairGpt:
        // Tested before the number is parsed, so a second --repair-gpt cannot replace the disk
        // chosen by the first.
        if (tally.repairGpt) return modeTwice(found);
        if (!parseNumber(found.value, 0, 3, options.repairDisk)) {
            return optionError(found.spelled + " " + found.value, "the disk number must be 0, 1, 2 or 3");
        }
        tally.repairGpt = true;
        return {};
    case OptionName::list:
        if (tally.list) return modeTwice(found);
        tally.list = true;
        return {};
    case OptionName::json: tally.json = true; return {};
    case OptionName::help: tally.help = true; return {};
    case OptionName::version: tally.version = true; return {};
    }
    return {};
}

// Reads a long option ("--name", "--name=value", "--name value") at args[i]; i moves past
// the words it takes.
std::string readLongOption(const std::vector<std::string>& args, std::size_t& i, FoundOption& found) {
    const std::string& word = args[i];
    const std::size_t equals = word.find('=');
    // Without an "=" the position is npos, and substr then takes the whole word.
    const std::string name = word.substr(0, equals);
    found.row = rowByLongName(name);
    if (found.row == nullptr) return optionError(word, "unknown option (see vardock --help)");
    found.spelled = name;
    if (equals != std::string::npos) {
        if (found.row->value == OptionValue::none) return optionError(word, "this option takes no value");
        // Only the first "=" ends the name, so "--disk=0=x.img" has the value "0=x.img".
        found.value = word.substr(equals + 1);
        found.hasValue = true;
    } else if (found.row->value == OptionValue::required) {
        // Only a required value reaches for the next word. An optional one without "=" passes both
        // branches and keeps hasValue false.
        if (i + 1 >= args.size()) return optionError(name, "expected " + std::string(found.row->valueForm) + " after it");
        // The next word is taken whatever it looks like, even one that begins with "-". i now
        // stands on it, and the caller's loop steps past it.
        found.value = args[++i];
        found.hasValue = true;
    }
    return {};
}

// Reads a word of short options ("-r", "-rn", "-d0=x.img", "-d 0=x.img") at args[i]; a
// letter that takes a value takes the rest of the word, or else the next word.
std::string readShortOptions(const std::vector<std::string>& args, std::size_t& i, std::vector<FoundOption>& found) {
    const std::string word = args[i];
    // A lone "-" carries no letter and is refused; it is not taken as the start of the command.
    if (word.size() < 2) return optionError(word, "unknown option (see vardock --help)");
    // Goes letter by letter until one takes a value: "-rd0=x.img" yields -r, then -d with
    // "0=x.img". An "=" after the letter is not removed, so "-d=0=x.img" has the value "=0=x.img",
    // which splitDiskNumber refuses for its empty number.
    for (std::size_t at = 1; at < word.size(); ++at) {
        FoundOption option;
        option.row = rowByLetter(word[at]);
        if (option.row == nullptr) {
            return optionError("-" + word.substr(at, 1), "unknown option (see vardock --help)");
        }
        option.spelled = "-" + word.substr(at, 1);
        if (option.row->value == OptionValue::required) {
            if (at + 1 < word.size()) {
                option.value = word.substr(at + 1);
            } else if (i + 1 < args.size()) {
                // Reached when the letter ends its word; moving i keeps the caller from reading
                // the value again as an option or as the command.
                option.value = args[++i];
            } else {
                return optionError(option.spelled, "expected " + std::string(option.row->valueForm) + " after it");
            }
            option.hasValue = true;
            found.push_back(std::move(option));
            // The value has used up the rest of the word, so no letters are left to read.
            return {};
        }
        found.push_back(std::move(option));
    }
    return {};
}

// Why --json cannot go with the command tail: the menus and the editor are screens, no
// document; the other modes have no document of their own.
std::string jsonCommandProblem(const OptionTally& tally, const std::string& tail) {
    // settleRequest asks only when neither help, version nor list was given, so a mode found here
    // has no document to print.
    if (tally.undo || tally.undoList || tally.repairGpt) return "goes only with --list or a command";
    if (tail.empty()) return "goes only with --list or a command, not with the menus";
    try {
        // The tail is parsed only to recognise the editor, and the parsed request is dropped.
        if (parseCommandLine(tail).command == Command::editTable) return "the partition-table editor has no JSON output";
    } catch (const RuntimeFailure&) {
        // A tail the command line cannot read: the run reports it as it always does.
    }
    return {};
}

// Whether a word is one of the program's own options: --name or --name=value of the table, or
// -x... whose first letter is an option's.
bool isProgramOption(const std::string& word) {
    // Cutting at "=" lets "--disk=0=x.img" match its row. A "--" within the tail has no row and
    // stays an ordinary word.
    if (word.starts_with("--")) return rowByLongName(std::string_view(word).substr(0, word.find('='))) != nullptr;
    // Only the first letter is looked at: "-nfoo" counts as an option because of its n, while "-x"
    // does not and stays part of the command.
    return word.size() >= 2 && word[0] == '-' && rowByLetter(word[1]) != nullptr;
}

// A word of the command tail that the user meant as an option (a -n typed last) would be text
// that the command ignores, turning a dry run into a write: it is refused. After a lone "--"
// every word is the tail's, as the user said.
std::string checkTailHasNoOptions(const std::vector<std::string>& tail) {
    for (const std::string& word : tail) {
        if (isProgramOption(word)) return optionError(word, "options come before the command");
    }
    return {};
}

// The request the options make, once every one is known.
std::string settleRequest(const OptionTally& tally, ProgramOptions& options) {
    // Help, version and list are left out because none of them runs the command: the first two
    // ignore --json, and list takes it over in its own branch.
    if (tally.json && !tally.help && !tally.version && !tally.list) {
        if (std::string problem = jsonCommandProblem(tally, options.commandTail); !problem.empty()) {
            return optionError("--json", problem);
        }
        options.json = true;
    }
    // The order of the branches is the order of precedence: help wins over version, and both win
    // over the other modes without looking for conflicts. From --list on, modes that exclude each
    // other are refused instead of ranked.
    if (tally.help) {
        options.request = ProgramOptions::Request::help;
    } else if (tally.version) {
        options.request = ProgramOptions::Request::version;
    } else if (tally.list) {
        if (!options.commandTail.empty()) return optionError("--list", "takes no command: " + options.commandTail);
        if (tally.undo || tally.undoList || tally.repairGpt) {
            // Names one conflicting mode, the first of undo, undo-list and repair-gpt, even when
            // several were given.
            const char* other = tally.undo ? "--undo" : tally.undoList ? "--undo-list" : "--repair-gpt";
            return optionError("--list", std::string("and ") + other + " do not go together");
        }
        options.request = ProgramOptions::Request::list;
        options.json = tally.json;
    } else if (tally.repairGpt && (tally.undo || tally.undoList)) {
        return optionError("--repair-gpt", tally.undo ? "and --undo do not go together" : "and --undo-list do not go together");
    } else if (tally.repairGpt) {
        if (!options.commandTail.empty()) return optionError("--repair-gpt", "takes no command: " + options.commandTail);
        const std::string n = std::to_string(options.repairDisk);
        // With no disk bound the number means one of the machine's default disks, so only a mix of
        // bound disks and an unbound repair disk is refused here.
        if (options.anyDiskBound && options.diskPaths[static_cast<std::size_t>(options.repairDisk)].empty()) {
            return optionError("--repair-gpt " + n, "disk " + n + " is not bound (no --disk " + n + "=PATH)");
        }
        options.request = ProgramOptions::Request::repairGpt;
    } else if (tally.undo && tally.undoList) {
        return optionError("--undo", "and --undo-list do not go together");
    } else if (tally.undo) {
        // The word after the options, if any, names the journal.
        if (options.commandTail.find(' ') != std::string::npos || (!options.undoJournal.empty() && !options.commandTail.empty())) {
            // Reached when the tail holds a space or when --undo=JOURNAL and the tail both name a
            // journal. The joined tail cannot tell a name with a space from two words; such a name
            // has to come after the "=".
            return optionError("--undo", "takes one journal, not: " + options.commandTail);
        }
        // With neither form given the journal stays empty, which stands for the newest run, as the
        // usage text describes it.
        if (options.undoJournal.empty()) options.undoJournal = options.commandTail;
        // The word was a journal and must not be left behind as a command.
        options.commandTail.clear();
        options.request = ProgramOptions::Request::undo;
    } else if (tally.undoList) {
        if (!options.commandTail.empty()) return optionError("--undo-list", "takes no command: " + options.commandTail);
        options.request = ProgramOptions::Request::undoList;
    }
    // When no mode was given the request keeps the value that ProgramOptions starts with, and the
    // tail, if any, is the command.
    return {};
}

} // namespace

// Returns an empty text on success, else the error line for the user. The index i is shared by the
// option loop, the readers and the joining of the tail: after the loop it stands on the first word
// of the command, or at the end when there is none.
std::string parseProgramOptions(const std::vector<std::string>& args, ProgramOptions& options) {
    // Clears what an earlier parse left, since a disk path or geometry still set would be reported
    // as given twice.
    options = ProgramOptions{};
    OptionTally tally;
    std::size_t i = 0;
    bool tailMarked = false;
    for (; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (!word.starts_with("-")) break;
        if (word == "--") {
            ++i;
            tailMarked = true;
            break;
        }
        // One word can hold several short options. They are applied only once the whole word has
        // been read, so "-rx" fails on the x before -r takes effect.
        std::vector<FoundOption> found;
        std::string problem;
        if (word.starts_with("--")) {
            found.emplace_back();
            problem = readLongOption(args, i, found.back());
        } else {
            problem = readShortOptions(args, i, found);
        }
        if (!problem.empty()) return problem;
        for (const auto& option : found) {
            if (std::string applied = applyOption(option, options, tally); !applied.empty()) return applied;
        }
    }
    // These checks wait until the loop is over, so the order of the options does not matter: "-g
    // 1=1024/16/63" may stand before the "-d" that binds disk 1. They come before settleRequest,
    // so a wrong binding is reported even when --help is given.
    if (std::string problem = checkDistinctDisks(options); !problem.empty()) return problem;
    if (std::string problem = checkGeometriesBound(options, tally.geometryValues); !problem.empty()) return problem;
    if (std::string problem = checkPinsBound(options); !problem.empty()) return problem;
    // Kept as separate words because the option check looks at each one; once joined, their
    // borders would be lost.
    const std::vector<std::string> tail(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    if (std::string problem = tailMarked ? std::string() : checkTailHasNoOptions(tail); !problem.empty()) return problem;
    // Joins the words with single spaces and none in front: "/bck" and "/dsk:0" become "/bck
    // /dsk:0". The start is remembered because i itself moves on.
    for (std::size_t first = i; i < args.size(); ++i) {
        if (i > first) options.commandTail += ' ';
        options.commandTail += args[i];
    }
    return settleRequest(tally, options);
}

// The text is kept by hand: the ranges 1-1024, 1-255 and 1-63 and the disk numbers repeat those
// tested by the parsers above, so a change to one side needs the other.
std::string usageText() {
    return "Usage: vardock [OPTION]... [--] [command]\n"
           "       vardock [-d N=PATH]... --list [--json]\n"
           "       vardock [-d N=PATH]... [--force] --undo [JOURNAL] | --undo-list\n"
           "       vardock [-d N=PATH]... [-n] [--force] --repair-gpt N\n"
           "       vardock --help | --version\n"
           "\n"
           "Safeguards and repairs the MBR and track 0 of up to four disks.\n"
           "\n"
           "  -d, --disk N=PATH       bind disk N (0 to 3, BIOS drive 128+N) to a raw disk\n"
           "                          image file or a block device; once any disk is bound,\n"
           "                          only the bound disks exist\n"
           "  -g, --geometry N=C/H/S  give disk N the BIOS geometry: C cylinders (1-1024),\n"
           "                          H heads (1-255), S sectors per track (1-63)\n"
           "      --expect N=FIELD:VALUE\n"
           "                          act only if disk N is the disk meant: its size\n"
           "                          (bytes), serial, wwid, model, disk-id (the MBR's, 8\n"
           "                          hex digits) or gpt-guid; else exit 1 before anything\n"
           "                          is read or written (repeatable)\n"
           "  -r, --read-only         open every disk read-only: every sector write fails\n"
           "                          with status 03h (write protected), no disk changes\n"
           "  -f, --force             let writes change what is otherwise refused (status\n"
           "                          03h): a valid GPT (its headers and entry arrays), the\n"
           "                          sectors of a partition that is mounted, used as swap\n"
           "                          or held open exclusively, and the table entry of such\n"
           "                          a partition\n"
           "  -n, --no-act            run the command and print its lines, but write no\n"
           "                          sector and no file; standard error lists the writes\n"
           "      --no-undo           keep no undo journal of the sectors written\n"
           "      --undo [JOURNAL]    take back the newest run (or the journal named) that\n"
           "                          wrote the disks bound; refused when a sector was\n"
           "                          written since, unless --force\n"
           "      --undo-list         list the undo journals, newest first\n"
           "      --repair-gpt N      make disk N's GPT one table again: the backup rebuilt\n"
           "                          from a valid primary at the disk's end (or the\n"
           "                          primary from the backup), the protective entry sized\n"
           "                          to the disk, without --force for the GPT itself;\n"
           "                          exit 0 repaired or healthy, 2 nothing to repair from\n"
           "                          or a partition would be cut, 3 refused or failed\n"
           "      --color[=WHEN]      colours on a terminal: auto (the default; none when\n"
           "                          NO_COLOR is set), always or never\n"
           "  -l, --list              show which file or device each disk 0 to 3 is: size,\n"
           "                          sector size, table type, GPT health, read-only,\n"
           "                          removable, mount points, model or backing file;\n"
           "                          opens nothing for writing\n"
           "  -J, --json              with --list or a command: one JSON document on\n"
           "                          standard output in place of the lines\n"
           "  -h, --help              show this help\n"
           "  -V, --version           show the version and the licence\n"
           "  --                      end of the options: every word after it is the command\n"
           "\n"
           "Without --disk, disks 0 to 3 are the first four whole disks of this machine.\n"
           "The command is the first word that does not begin with -, with all words after\n"
           "it; without a command the menus start. For the commands, run: vardock /?\n"
           "Example: vardock --disk 0=win98.img /bck /dsk:0 /sec\n"
           "\n"
           "A command that writes a disk holds its lock (flock) until it ends; when another\n"
           "program holds it, Vardock waits up to 10 seconds, then leaves that disk\n"
           "unwritten. Reading takes no lock. Without --force, a write that would change a\n"
           "GPT or a partition in use is refused, and standard error says what it\n"
           "protected. Before writing, standard error warns of a disk in use, of a change\n"
           "to the GPT's protective entry, of boot code that is not Vardock's own being\n"
           "replaced, and of sectors inside a partition or file system that starts in\n"
           "track 0; after the partition table changed, the kernel is told the new\n"
           "partitions.\n"
           "\n"
           "Every run that writes a disk first records the old bytes of each sector in an\n"
           "undo journal in $VARDOCK_UNDO_DIR, else $XDG_STATE_HOME/vardock/undo, else\n"
           "~/.local/state/vardock/undo (the newest 100 are kept); when the journal cannot\n"
           "be written, the disk is not written.\n";
}

std::string versionText() {
    return std::string("vardock ") + programVersion +
           "\n"
           "License GPL-2.0-or-later: GNU GPL version 2 or later <https://www.gnu.org/licenses/>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

WritePolicy writePolicyOf(const ProgramOptions& options) {
    WritePolicy policy;
    policy.readOnly = options.readOnly;
    policy.noAct = options.noAct;
    policy.force = options.force;
    // Read from the settled request, so the policy must be made after the parse has succeeded;
    // until settleRequest has run, --repair-gpt shows only in the tally.
    policy.gptRepair = options.request == ProgramOptions::Request::repairGpt;
    // With --no-undo the undo place is not even looked up, and the journal keeps its default
    // value.
    if (!options.noUndo) policy.journal = undoPlace();
    // Built on the first call only and kept until the program ends, so later calls reuse the image
    // and it outlives the policies made from it.
    static const std::string ownBootCode = buildBootCodeImage();
    policy.ownBootCode = ownBootCode;
    return policy;
}

std::array<DiskBinding, 4> diskBindingsOf(const ProgramOptions& options) {
    std::array<DiskBinding, 4> bindings;
    // One bound disk is enough to leave out the machine's own: the other slots then get an empty
    // path instead of a default disk.
    if (options.anyDiskBound) {
        for (std::size_t n = 0; n < bindings.size(); ++n) bindings[n].path = options.diskPaths[n];
    } else {
        const std::vector<std::string> paths = defaultDiskPaths(listSystemBlockDevices());
        // Stops at the shorter of the two, so a machine with two disks leaves slots 2 and 3
        // without a path, and further paths are ignored.
        for (std::size_t n = 0; n < paths.size() && n < bindings.size(); ++n) bindings[n].path = paths[n];
    }
    for (std::size_t n = 0; n < bindings.size(); ++n) bindings[n].geometry = options.geometry[n];
    // Sorts the pins by disk in the order typed. The index is in range because splitDiskNumber
    // accepts only 0 to 3.
    for (const DiskPin& pin : options.pins) bindings[static_cast<std::size_t>(pin.disk)].pins.push_back(pin);
    return bindings;
}

} // namespace vardock
