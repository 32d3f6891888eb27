#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: the Vardock authors
# GNU General Public License v2.0 or later (see https://www.gnu.org/licenses/old-licenses/gpl-2.0.txt)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: vardock
short_description: Back up, verify and restore the MBR of a disk with Vardock
description:
  - Runs C(vardock) on one disk (a block device or a raw disk image file) of the managed host,
    bound as disk 0 (BIOS drive 128), and reports what it did from Vardock's JSON result
    (C(vardock --json)).
  - With I(state), backs the disk's MBR up to a backup file on the host, verifies the MBR
    against that file, or restores the MBR from it. With I(command), runs any Vardock command.
  - Pins (I(expect)) make Vardock check, before it reads anything for the work, that the disk
    is the disk meant (its size, serial, WWID, model, MBR disk identifier or GPT disk GUID);
    a disk that does not match fails the task, and nothing is written.
  - In check mode Vardock runs with C(--no-act), which judges every write as the real run would
    and writes nothing. In diff mode the result shows each sector that is (or would be) written,
    before and after, as a hex dump.
version_added: "2.2.100"
author:
  - The Vardock authors
options:
  disk:
    description:
      - The block device or disk image file, bound as disk 0 (C(--disk 0=PATH)).
    type: path
    required: true
  expect:
    description:
      - Pins of the disk (C(--expect 0=FIELD:VALUE)), as a list of C(FIELD:VALUE) texts or as a
        dictionary of field and value.
      - Fields are C(size) (bytes), C(serial), C(wwid), C(model), C(disk-id) (the MBR's disk
        identifier, 8 hex digits as fdisk shows it) and C(gpt-guid) (the GPT's disk GUID).
      - 'Quote a C(disk-id) in YAML, as C(disk-id: "0x1234abcd"). Unquoted, YAML reads it as a
        number, and C(0x12345678) and C(305419896) become the same number: the text typed is
        lost. A C(disk-id) that arrives as a number fails the task, and Vardock does not run.'
    type: raw
  state:
    description:
      - C(backed_up) backs the MBR up to I(backup_file); nothing changes when the file already
        holds a backup identical to the MBR.
      - C(verified) compares the MBR with I(backup_file) and fails when they differ.
      - C(restored) writes the MBR back from I(backup_file); nothing is written when the MBR
        already holds it.
      - Exactly one of I(state) and I(command) is given.
    type: str
    choices: [backed_up, verified, restored]
  command:
    description:
      - A Vardock command tail, for example C(/BCK /DSK:0 /SEC:5) or C(/RST /DSK:0 /SEC:5); the
        disk is disk 0. Backup files that the command writes go to I(chdir).
    type: str
  backup_file:
    description:
      - The backup file of the MBR on the managed host, for I(state). Vardock's own file (as
        C(/BCK /FIL) writes it for drive 128), under any name.
      - C(backed_up) writes it as a new file of the remote user, renamed over the old one. A name
        that Vardock gives its files for disk 0 (up to 8 characters in upper case and C(.128),
        as C(MBR_BACK.128)) Vardock writes itself, in place, and its undo journal records it
        there; another name is written by the module the same way. The new file keeps the read
        and write permission bits of the old one only when that was a regular file of the remote
        user; else its mode is 0666 less the umask. A file that another user left there, for
        example in a shared directory, decides neither owner nor mode of the backup.
      - A I(backup_file) that is the I(disk) (the same file or device, a link to it, or the
        file behind a loop device I(disk)) fails the task before Vardock runs.
    type: path
  chdir:
    description:
      - The directory where Vardock runs a I(command) (where its backup files are kept).
    type: path
  undo_dir:
    description:
      - Where Vardock keeps its undo journals (C(VARDOCK_UNDO_DIR)); without it, Vardock's own
        default for the remote user.
    type: path
  force:
    description:
      - Let writes change what Vardock otherwise protects (C(--force)), such as a valid GPT or
        a partition in use.
    type: bool
    default: false
  vardock_path:
    description:
      - The Vardock program; found on the PATH when not given.
    type: path
notes:
  - Supports check mode and diff mode.
  - No shell runs; the command tail follows C(--) on Vardock's command line.
  - Exit codes of Vardock are reported as I(rc); any other than 0 fails the task.
requirements:
  - vardock 2.2.100 or later, with C(--json) and C(--expect), on the managed host
'''

EXAMPLES = r'''
- name: Back up the MBR of the boot disk, pinned by its serial and disk identifier
  vardock:
    disk: /dev/sda
    expect:
      serial: S3Z9NX0K
      disk-id: "0x1234abcd"
    state: backed_up
    backup_file: /var/backups/vardock/MBR_BACK.128

- name: Fetch the backup to the controller
  ansible.builtin.fetch:
    src: /var/backups/vardock/MBR_BACK.128
    dest: "backups/{{ inventory_hostname }}/"
    flat: true

- name: The MBR is still the one backed up
  vardock:
    disk: /dev/sda
    expect: ["serial:S3Z9NX0K"]
    state: verified
    backup_file: /var/backups/vardock/MBR_BACK.128

- name: Put the MBR back
  vardock:
    disk: /dev/sda
    expect: ["serial:S3Z9NX0K"]
    state: restored
    backup_file: /var/backups/vardock/MBR_BACK.128

- name: Back up to a file of another name; the pin's identifier is quoted, as it must be
  vardock:
    disk: /srv/images/win98.img
    expect: {disk-id: "0x0000abcd"}
    state: backed_up
    backup_file: /srv/backups/win98-mbr.txt

- name: Keep a second backup in spare sector 5 of track 0
  vardock:
    disk: /srv/images/win98.img
    command: /BCK /DSK:0 /SEC:5
'''

RETURN = r'''
rc:
  description: Vardock's exit code (0 success, 1 a bad option or a pin that did not hold, 2 a check
    failed and nothing was written, 3 a write failed, 4 an unrecoverable failure).
  returned: always
  type: int
  sample: 0
cmd:
  description: The command line that ran.
  returned: always
  type: list
  elements: str
  sample: [vardock, --json, --disk, 0=/dev/sda, --expect, 0=serial:S3Z9NX0K, --, /VFY, /DSK:0, /FIL:MBR_BACK]
stderr:
  description: What Vardock wrote on standard error (warnings, the lines of a refused run).
  returned: always
  type: str
  sample: "vardock: --expect 0=serial:S3Z9NX0K: disk 0 has serial S4Y1AB2C"
result:
  description: Vardock's JSON result of the command (schema version 1), when it gave one.
  returned: when Vardock ran the command
  type: dict
writes:
  description: The sectors written, or with check mode that would be written, each with its disk,
    sector and the 512 bytes before and after as hex.
  returned: when Vardock ran the command
  type: list
  elements: dict
backup_file:
  description: The backup file, for I(state).
  returned: when I(state) is given
  type: str
  sample: /var/backups/vardock/MBR_BACK.128
'''

import json
import os
import re
import shutil
import stat
import tempfile

from ansible.module_utils.basic import AnsibleModule

# The backup file of disk 0 (BIOS drive 128) under Vardock's default name.
DRIVE_FILE = 'MBR_BACK.128'
# A backup file name that Vardock itself makes for disk 0: NAME.128, NAME as /FIL:NAME takes it
# (1 to 8 printable ASCII characters, no extension) and as Vardock spells it (upper case).
VARDOCK_FILE_NAME = re.compile(r'^([!-~]{1,8})\.128$')
FORBIDDEN_NAME_CHARACTERS = set('\\:<>?&|*/.')
STATE_COMMANDS = {
    'backed_up': '/BCK /DSK:0 /FIL:MBR_BACK',
    'verified': '/VFY /DSK:0 /FIL:MBR_BACK',
    'restored': '/RST /DSK:0 /FIL:MBR_BACK',
}


def pin_arguments(module, expect):
    """The --expect options of the pins, given as a list of FIELD:VALUE or a dictionary."""
    if expect is None:
        return []
    if isinstance(expect, dict):
        # YAML reads an unquoted 0x1234abcd, 305419896 and 0o2215053170 as one number: what was
        # typed is lost, and a decimal 12345678 meant as hex digits would pin another disk.
        for field, value in expect.items():
            if field == 'disk-id' and not isinstance(value, str):
                module.fail_json(msg='expect: disk-id %r arrived as a number, not as the text typed '
                                     '(YAML reads 0x12345678 and 305419896 alike); quote it, for example '
                                     'disk-id: "0x12345678"' % (value,))
        pins = ['%s:%s' % (field, value) for field, value in expect.items()]
    elif isinstance(expect, (list, tuple)):
        pins = [str(pin) for pin in expect]
    elif isinstance(expect, str):
        pins = [expect]
    else:
        module.fail_json(msg='expect is a list of FIELD:VALUE or a dictionary of field and value')
    arguments = []
    for pin in pins:
        if not pin.startswith('0='):
            pin = '0=' + pin
        arguments += ['--expect', pin]
    return arguments


def hex_dump(hex_bytes):
    """The 512 bytes of a sector, given as hex, in lines of 16 bytes."""
    data = bytes.fromhex(hex_bytes or '')
    lines = []
    for offset in range(0, len(data), 16):
        row = data[offset:offset + 16]
        text = ''.join(chr(b) if 32 <= b < 127 else '.' for b in row)
        lines.append('%03X: %s  %s' % (offset, ' '.join('%02X' % b for b in row), text))
    return '\n'.join(lines) + '\n'


def sector_diffs(disk, writes):
    diffs = []
    for write in writes:
        header = '%s sector %s' % (disk, write.get('sector'))
        diffs.append({
            'before_header': header + ' (before)',
            'after_header': header + ' (after)',
            'before': hex_dump(write.get('before')),
            'after': hex_dump(write.get('after')),
        })
    return diffs


class VardockRun(object):
    """One run of vardock on the module's disk, with its JSON result."""

    def __init__(self, module, program):
        self.module = module
        self.program = program
        params = module.params
        self.options = ['--json', '--disk', '0=' + params['disk']] + pin_arguments(module, params['expect'])
        if params['force']:
            self.options.append('--force')
        self.environment = {}
        if params['undo_dir']:
            self.environment['VARDOCK_UNDO_DIR'] = params['undo_dir']

    def run(self, tail, cwd, no_act):
        cmd = [self.program] + self.options + (['--no-act'] if no_act else []) + ['--'] + tail.split()
        rc, out, err = self.module.run_command(cmd, cwd=cwd, environ_update=self.environment)
        result = None
        if out.strip():
            try:
                result = json.loads(out)
            except ValueError:
                result = None
        return {'cmd': cmd, 'rc': rc, 'stdout': out, 'stderr': err, 'result': result}

    def fail(self, run, **extra):
        lines = [line for line in run['stderr'].splitlines() if line.strip()]
        result = run['result']
        if lines:
            msg = lines[-1]
        elif result is None and run['stdout'].strip():
            msg = 'vardock gave no JSON result: %s' % run['stdout'].strip().splitlines()[-1]
        else:
            msg = 'vardock %s ended with exit code %d' % (' '.join(run['cmd'][run['cmd'].index('--') + 1:]), run['rc'])
            differing = [disk for disk in (result or {}).get('disks') or []
                         if isinstance(disk.get('results'), dict) and disk['results'].get('identical') is False]
            if differing:
                msg += ': the MBR and the backup are not identical'
        self.module.fail_json(msg=msg, rc=run['rc'], cmd=run['cmd'], stderr=run['stderr'],
                              result=run['result'], **extra)

    def checked(self, run, **extra):
        """The run, which must have ended with exit code 0 and given its JSON result."""
        if run['rc'] != 0 or run['result'] is None:
            self.fail(run, **extra)
        return run


def changed_of(result):
    return bool(result.get('changed')) or (bool(result.get('dry-run')) and bool(result.get('writes') or result.get('files')))


def report(module, run, changed, **extra):
    result = run['result'] or {}
    writes = result.get('writes') or []
    outcome = dict(changed=changed, rc=run['rc'], cmd=run['cmd'], stderr=run['stderr'], result=result, writes=writes)
    outcome.update(extra)
    if module._diff and writes:
        outcome['diff'] = sector_diffs(module.params['disk'], writes)
    module.exit_json(**outcome)


def run_command(module, vardock):
    cwd = module.params['chdir'] or os.getcwd()
    run = vardock.checked(vardock.run(module.params['command'], cwd, module.check_mode))
    report(module, run, changed_of(run['result']))


def identity(path):
    """The status of the file that path reaches (links followed), or None."""
    try:
        return os.stat(path)
    except (IOError, OSError):
        return None


def same_file(one, other):
    """Whether two statuses are one file: the same inode, or block device nodes of one device."""
    if (one.st_dev, one.st_ino) == (other.st_dev, other.st_ino):
        return True
    return stat.S_ISBLK(one.st_mode) and stat.S_ISBLK(other.st_mode) and one.st_rdev == other.st_rdev


def loop_backing_file(status):
    """The file behind a loop device, as the kernel names it, or None for any other file."""
    if not stat.S_ISBLK(status.st_mode):
        return None
    path = '/sys/dev/block/%d:%d/loop/backing_file' % (os.major(status.st_rdev), os.minor(status.st_rdev))
    try:
        with open(path, 'rb') as f:
            name = f.read().decode('utf-8', 'surrogateescape').rstrip('\n')
    except (IOError, OSError):
        return None
    return name or None


def disk_reached(backup_file, disk):
    """How backup_file is, or leads to, the disk (a text for the message), or None when it does not."""
    through_link = os.path.islink(backup_file) or os.path.islink(disk)
    if os.path.realpath(backup_file) == os.path.realpath(disk):
        return 'is the disk, reached through a link' if through_link else 'is the disk'
    file_status = identity(backup_file)
    disk_status = identity(disk)
    if file_status is None or disk_status is None:
        return None
    if same_file(file_status, disk_status):
        return 'is the disk, reached through a link' if through_link else 'is the disk under another name'
    for device_status, other_status, other, disk_is_loop in ((disk_status, file_status, backup_file, True),
                                                             (file_status, disk_status, disk, False)):
        backing = loop_backing_file(device_status)
        if backing is None:
            continue
        backing_status = identity(backing)
        if (backing_status is not None and same_file(backing_status, other_status)) or \
                os.path.realpath(backing) == os.path.realpath(other):
            if disk_is_loop:
                return 'is the file behind the loop device that is the disk'
            return 'is a loop device whose file is the disk'
    return None


def refuse_disk_as_backup_file(module):
    params = module.params
    how = disk_reached(params['backup_file'], params['disk'])
    if how is not None:
        module.fail_json(msg='backup_file %s %s (disk: %s): a backup file is never written over or read '
                             'from a disk; vardock did not run' % (params['backup_file'], how, params['disk']),
                         backup_file=params['backup_file'])


def vardock_name(backup_file):
    """NAME when Vardock's /FIL:NAME writes backup_file itself (in its directory), else None."""
    match = VARDOCK_FILE_NAME.match(os.path.basename(backup_file))
    if match is None:
        return None
    name = match.group(1)
    if name != name.upper() or FORBIDDEN_NAME_CHARACTERS & set(name):
        return None
    return name


def replace_file(module, source, destination):
    """Puts the content of source at destination, in a new file renamed over whatever was there.
    The new file is the running user's, with the read and write bits of the file it replaces only
    when that was a regular file of the running user, else mode 0666 less the umask: a file that
    another user planted in a shared directory decides neither owner nor mode (and so not what a
    later restore writes). This is how Vardock replaces its own backup files."""
    with open(source, 'rb') as f:
        data = f.read()
    directory = os.path.dirname(os.path.abspath(destination))
    umask = os.umask(0)
    os.umask(umask)
    mode = 0o666 & ~umask
    try:
        old = os.lstat(destination)
        if stat.S_ISREG(old.st_mode) and old.st_uid == os.geteuid():
            mode = stat.S_IMODE(old.st_mode) & 0o666
    except (IOError, OSError):
        pass
    fd, temporary = tempfile.mkstemp(prefix='.vardock-', dir=directory)
    try:
        try:
            os.fchmod(fd, mode)
            view = memoryview(data)
            while view:
                view = view[os.write(fd, view):]
            os.fsync(fd)
        finally:
            os.close(fd)
        os.rename(temporary, destination)
    except (IOError, OSError) as e:
        try:
            os.unlink(temporary)
        except (IOError, OSError):
            pass
        module.fail_json(msg='backup_file %s could not be written: %s' % (destination, e))
    try:
        dir_fd = os.open(directory, os.O_RDONLY)
        try:
            os.fsync(dir_fd)
        finally:
            os.close(dir_fd)
    except (IOError, OSError):
        pass


def own_file(path):
    """Whether path is a regular file (not a link) of the running user that group and others cannot write."""
    try:
        status = os.lstat(path)
    except (IOError, OSError):
        return False
    return stat.S_ISREG(status.st_mode) and status.st_uid == os.geteuid() and not status.st_mode & 0o022


def read_text(path):
    try:
        with open(path, 'rb') as f:
            return f.read().decode('latin-1')
    except (IOError, OSError):
        return None


def run_state(module, vardock):
    state = module.params['state']
    backup_file = module.params['backup_file']
    refuse_disk_as_backup_file(module)
    directory = os.path.dirname(os.path.abspath(backup_file))
    # In check mode an earlier task may not have made it yet.
    if state == 'backed_up' and not module.check_mode and not os.path.isdir(directory):
        module.fail_json(msg='the directory of backup_file, %s, does not exist' % directory)
    work = tempfile.mkdtemp(prefix='vardock-', dir=module.tmpdir)
    try:
        staged = os.path.join(work, DRIVE_FILE)
        have_backup = os.path.isfile(backup_file)
        if have_backup:
            shutil.copyfile(backup_file, staged)
        elif state != 'backed_up':
            module.fail_json(msg='backup_file %s does not exist' % backup_file)

        if state == 'verified':
            run = vardock.checked(vardock.run(STATE_COMMANDS['verified'], work, module.check_mode), backup_file=backup_file)
            report(module, run, False, backup_file=backup_file)

        if state == 'restored':
            run = vardock.checked(vardock.run(STATE_COMMANDS['restored'], work, module.check_mode), backup_file=backup_file)
            report(module, run, changed_of(run['result']), backup_file=backup_file)

        # backed_up: a backup that the MBR verifies against stays as it is, when it is the
        # running user's own and no one else may write it; any other file is written anew.
        if have_backup and own_file(backup_file):
            verify = vardock.run(STATE_COMMANDS['verified'], work, True)
            if verify['rc'] == 0 and verify['result'] is not None:
                report(module, verify, False, backup_file=backup_file)
        before = read_text(backup_file) if have_backup else ''
        extra = {'backup_file': backup_file}
        name = vardock_name(backup_file)
        if name is not None and os.path.isdir(directory):
            # Vardock writes the file in place, as it replaces its backups (a new file, renamed
            # over the old one), and its undo journal records the file where it is.
            run = vardock.checked(vardock.run('/BCK /DSK:0 /FIL:%s' % name, directory, module.check_mode), **extra)
            written = backup_file
        else:
            if os.path.exists(staged):
                os.remove(staged)
            run = vardock.checked(vardock.run(STATE_COMMANDS['backed_up'], work, module.check_mode), **extra)
            written = staged
        if not module.check_mode:
            after = read_text(written)
            if after is None:
                module.fail_json(msg='vardock wrote no backup file', rc=run['rc'], cmd=run['cmd'], stderr=run['stderr'])
            if written == staged:
                replace_file(module, staged, backup_file)
            if module._diff:
                extra['diff'] = {'before_header': backup_file, 'after_header': backup_file, 'before': before, 'after': after}
        report(module, run, True, **extra)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            disk=dict(type='path', required=True),
            expect=dict(type='raw'),
            state=dict(type='str', choices=['backed_up', 'verified', 'restored']),
            command=dict(type='str'),
            backup_file=dict(type='path'),
            chdir=dict(type='path'),
            undo_dir=dict(type='path'),
            force=dict(type='bool', default=False),
            vardock_path=dict(type='path'),
        ),
        mutually_exclusive=[['state', 'command']],
        required_one_of=[['state', 'command']],
        required_if=[['state', 'backed_up', ['backup_file']], ['state', 'verified', ['backup_file']],
                     ['state', 'restored', ['backup_file']]],
        supports_check_mode=True,
    )
    program = module.params['vardock_path'] or module.get_bin_path('vardock', required=True)
    vardock = VardockRun(module, program)
    if module.params['command'] is not None:
        run_command(module, vardock)
    else:
        run_state(module, vardock)


if __name__ == '__main__':
    main()
