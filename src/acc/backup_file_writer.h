#pragma once

// The backup file written as it is encoded: its collections are encoded a
// few chunks at a time, side by side, and each chunk handed on in order, so
// the file of a year of books is never one buffer (filling hundreds of MB of
// fresh memory costs more than encoding what goes into it).

#include "acc/backup_file.h"
#include "core/js/json_writer.h"

namespace vamlor::acc {

// The bytes BackupFile::encode gives, handed to `sink` in pieces. Any
// thread. False when the sink refused a piece; the rest is then not written.
bool writeBackupFile(const BackupFile::Snapshot &snapshot, js::JsonFormat format, const js::JsonWriter::Sink &sink);

} // namespace vamlor::acc
