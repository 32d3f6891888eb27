/*
 * Lets one command run as usual while recording what it does, then tells the run as one JSON
 * document. The constructor puts recorders around the set-up's disks and files, both fed the same
 * write log, and takes the disks' identities. watched() gives the run these recorders and a
 * command report; document() then joins report, log, identities and exit code. The order is
 * therefore construct, run the command on the watched services, ask for the document.
 */
#include "app/json_command.h"

#include "app/disk_pins_check.h"
#include "cmdline/commands.h"

namespace vardock {

namespace {

// The name of the command read: its keyword, "?" for the help page, none for no command.
std::string commandName(const RecordedCommand& recorded) {
    if (!recorded.request()) return {};
    const Command command = recorded.request()->command;
    if (command == Command::help) return "?";
    if (command == Command::none) return {};
    return std::string(commandSpec(command).keyword);
}

std::array<std::optional<IdentifiedDisk>, 4> identitiesOf(DiskSetup& setup) {
    std::array<std::optional<IdentifiedDisk>, 4> identities;
    for (int n = 0; n < 4; ++n) {
        const std::optional<JournalDisk> journal = setup.disks().journalIdentity(n);
        // A disk without a journal identity leaves its slot empty, so the index stays the disk
        // number.
        if (!journal) continue;
        IdentifiedDisk identity;
        identity.path = journal->path;
        identity.size = journal->sizeBytes;
        identity.logicalSectorSize = journal->logicalSectorSize;
        // The system's names of the disk, as --expect pins them.
        const DiskLabels labels = setup.disks().diskLabels(n);
        identity.serial = labels.serial;
        identity.wwid = labels.wwid;
        identity.model = labels.model;
        // The identifiers the disk's own sectors hold, read as --expect reads them.
        identity.diskId = diskFieldValue(PinField::diskId, n, setup.disks(), setup.disks()).value_or("");
        identity.gptGuid = diskFieldValue(PinField::gptGuid, n, setup.disks(), setup.disks()).value_or("");
        identities[static_cast<std::size_t>(n)] = identity;
    }
    return identities;
}

} // namespace

// The class declares log before disks and files, so it exists when the recorders receive it.
JsonCommand::JsonCommand(DiskSetup& setup)
    : dryRun(setup.policy().noAct),
      disks(setup.disks(), log),
      files(setup.files(), log),
      identities(identitiesOf(setup)) {}

Services JsonCommand::watched(const Services& platform) {
    Services services{disks, files, platform.screen, platform.keyboard, platform.clock, platform.shell, platform.failureReport};
    // Points into this object, which must outlive the services returned.
    services.commandReport = &recorded;
    services.signatureProbe = platform.signatureProbe;
    return services;
}

std::string JsonCommand::document(const std::string& tail, int exitCode) const {
    CommandDocument d;
    d.tail = tail;
    d.name = commandName(recorded);
    d.command = &recorded;
    d.exitCode = exitCode;
    d.dryRun = dryRun;
    d.writes = &log;
    d.identities = identities;
    return commandJson(d);
}

} // namespace vardock
