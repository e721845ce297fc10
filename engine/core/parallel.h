// Work spread over the calling thread and some threads of its own: one-time builds over the
// whole dictionary, and a few independent pieces of figures that must come out the same
// however the work falls.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <span>
#include <thread>

namespace tesmel::core {

// How many parts to cut work into: one per core.
inline std::size_t corePartCount() { return std::max(1U, std::thread::hardware_concurrency()); }

// Calls task(i) once for every i below `count`, on this thread and up to threads - 1 more
// (never more than there are cores or pieces), and returns when every call has returned.
// Pieces are handed out in order to whichever thread is free; without a thread to be had,
// every piece runs here. A helper that starts late may outlive the call by a moment; it
// then takes no piece and touches nothing the call was given.
void forEachInParallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task);

// Runs `work` on every part (parts that share nothing), a thread per part at most, and
// returns when every part is done.
template <class Part, class Work>
void forEachPart(std::span<Part> parts, Work work) {
  forEachInParallel(parts.size(), static_cast<unsigned>(parts.size()), [&](std::size_t i) { work(parts[i]); });
}

}  // namespace tesmel::core
