// A few independent pieces of work spread over the calling thread and some threads of its
// own, for figures that must come out the same however the work falls.
#pragma once

#include <cstddef>
#include <functional>

namespace tesmel::core {

// Calls task(i) once for every i below `count`, on this thread and up to threads - 1 more
// (never more than there are cores or pieces), and returns when every call has returned.
// Pieces are handed out in order to whichever thread is free; without a thread to be had,
// every piece runs here. A helper that starts late may outlive the call by a moment; it
// then takes no piece and touches nothing the call was given.
void forEachInParallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task);

}  // namespace tesmel::core
