// Why the progress file could not be opened or written: what the screens tell the learner
// and which ways on they offer. Carried as an Error's `reason` by its name.
#pragma once

#include <string_view>

#include "engine/core/result.h"

namespace tesmel::store {

enum class StoreCause {
  other,         // none of the below (an I/O error, a fault of ours)
  damaged,       // ours, or meant to be, but not readable as a database
  newerVersion,  // written by a newer Tesmel
  foreign,       // another program's SQLite database
  noPermission,  // the file or its folder cannot be written (permissions, read-only disk)
  noSpace,       // the disk (or the process's file size limit) is full
  inUse,         // another Tesmel process holds the file
};

std::string_view storeCauseName(StoreCause cause);
// The cause an Error carries; `other` for an Error without one.
StoreCause storeCauseOf(const Error& error);
// The cause of a failed system call's errno.
StoreCause causeOfErrno(int error);

}  // namespace tesmel::store
