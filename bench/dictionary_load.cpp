// Times WordStore::parse over a dictionary file already in memory (as the host hands it
// over) and measures the heap the finished store keeps, its text included. Prints, one per line:
//   file_bytes=N  parse_ms_median=X  parse_ms_min=X  store_bytes=N  store_to_file=X
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <string>
#include <vector>

#include "engine/core/words.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_dictionary_load FILE [RUNS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int runs = argc > 2 ? std::stoi(argv[2]) : 21;

  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    std::string buffer = text;  // the host moves its decompressed buffer in; so do we
    const auto start = std::chrono::steady_clock::now();
    auto store = tesmel::core::WordStore::parse(std::move(buffer));
    const auto end = std::chrono::steady_clock::now();
    if (!store) {
      std::fprintf(stderr, "%s\n", store.error().c_str());
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(ms.begin(), ms.end());

  malloc_trim(0);
  const auto heap = [] { const auto info = mallinfo2(); return info.uordblks + info.hblkhd; };
  const std::size_t before = heap();
  auto store = tesmel::core::WordStore::parse(std::string(text));
  const std::size_t after = heap();
  const double storeBytes = static_cast<double>(after - before);

  std::printf("entries=%zu\nfile_bytes=%zu\nparse_ms_median=%.3f\nparse_ms_min=%.3f\nstore_bytes=%.0f\nstore_to_file=%.2f\n",
              store->all().size(), text.size(), ms[ms.size() / 2], ms.front(), storeBytes,
              storeBytes / static_cast<double>(text.size()));
  return 0;
}
