// QWFILES.BAK, whole or absent: every refusal is decided before the old
// backup is touched, the new one is made under a temporary name and takes
// the backup's place only after the listing's own rename, and the listing
// and its backup are never left as links of one file.
#pragma once
#include <sys/stat.h>

#include <string>

struct Pass;

// A listing and backup left as links of one file (an interrupted run of an
// older version): the backup's name goes, the bytes stay as the listing.
// True when it did.
bool separateLinkedBackup(Pass& pass, const struct stat& listing);
// Why the old backup could not be replaced, empty when it can: found before
// anything is written.
std::string backupRefusal(Pass& pass);
// The new backup of the listing open as `current`, under a temporary name
// beside the backup: a link of the listing where it can be, else a synced
// copy of its bytes. False with nothing left behind.
bool makeBackupTemporary(Pass& pass, int current);
// The new backup made a copy of the listing open as `current` again, where
// it is no link of that file: an edit the board made after the first copy
// is in it. False when the old copy stays.
bool renewBackupCopy(Pass& pass, int current);
// The new backup takes the old one's place; false leaves the old one.
bool putBackupInPlace(Pass& pass);
// A temporary backup that is not wanted any more goes.
void dropBackupTemporary(Pass& pass);
