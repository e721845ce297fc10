/*
 * Maps each StoreCause to and from the name an Error carries as its reason, and classifies a
 * failed system call's errno. storeCauseOf reverses storeCauseName by trying every entry of
 * ALL_CAUSES in turn, so a cause left out of that table would read back as other.
 */
#include "engine/store/store_cause.h"

#include <cerrno>

namespace tesmel::store {
namespace {

constexpr StoreCause ALL_CAUSES[] = {StoreCause::other,        StoreCause::damaged, StoreCause::newerVersion,
                                     StoreCause::foreign,      StoreCause::noPermission,
                                     StoreCause::noSpace,      StoreCause::inUse};

}  // namespace

std::string_view storeCauseName(StoreCause cause) {
  switch (cause) {
    case StoreCause::other: return "other";
    case StoreCause::damaged: return "damaged";
    case StoreCause::newerVersion: return "newerVersion";
    case StoreCause::foreign: return "foreign";
    case StoreCause::noPermission: return "noPermission";
    case StoreCause::noSpace: return "noSpace";
    case StoreCause::inUse: return "inUse";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "other";
}

StoreCause storeCauseOf(const Error& error) {
  for (StoreCause cause : ALL_CAUSES) {
    if (storeCauseName(cause) == error.reason) return cause;
  }
  return StoreCause::other;
}

// Quota and file-size limits count as a full disk and a read-only file system as no permission;
// for example, EROFS gives noPermission.
StoreCause causeOfErrno(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return StoreCause::noSpace;
    case EACCES:
    case EPERM:
    case EROFS: return StoreCause::noPermission;
    default: return StoreCause::other;
  }
}

}  // namespace tesmel::store
