// Writes review states "w<N>" one per transaction, from N = argv[2] on, and prints N on
// standard output once put() has returned: the line is the acknowledgement.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "engine/store/progress_store.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  auto store = tesmel::store::ProgressStore::open(argv[1]);
  if (!store) {
    std::fprintf(stderr, "%s\n", store.error().c_str());
    return 1;
  }
  for (long n = std::stol(argv[2]);; ++n) {
    tesmel::core::ReviewState state;
    state.wordID = "w" + std::to_string(n);
    state.stability = 1.5 + static_cast<double>(n);
    state.difficulty = 5.25;
    state.interval = n;
    state.reps = 1;
    state.lastReview = "2024-05-01";
    state.nextReview = "2024-05-02";
    state.recent = {3, 1, 4};
    state.updatedAt = 1'700'000'000 + n;
    const tesmel::core::ReviewState batch[] = {state};
    if (tesmel::Status s = store->put(batch); !s) {
      std::fprintf(stderr, "%s\n", s.error().c_str());
      return 1;
    }
    const std::string ack = std::to_string(n) + "\n";
    if (write(STDOUT_FILENO, ack.data(), ack.size()) != static_cast<ssize_t>(ack.size())) return 1;
  }
}
