// asset-pack INPUT OUTPUT: packs a file for the asset table (asset_pack.h).
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "host/pack/asset_pack.h"

// Exit status 2 for wrong usage, 1 for a read, pack or write failure, 0 on success.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: asset-pack INPUT OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "asset-pack: cannot read %s\n", argv[1]);
    return 1;
  }
  // Reads the whole input as binary; an empty file produces an empty output file.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    std::string packed = tesmel::host::packAsset(bytes);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(packed.data(), static_cast<std::streamsize>(packed.size()));
    // The stream state is sticky, so this one check also catches a failed open or write.
    if (!out.flush()) {
      std::fprintf(stderr, "asset-pack: cannot write %s\n", argv[2]);
      return 1;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "asset-pack: %s: %s\n", argv[1], error.what());
    return 1;
  }
  return 0;
}
