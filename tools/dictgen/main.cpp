// dictgen: builds the open dictionary (words.json, relations.json, pron/, REPORT.md).
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <iostream>
#include <string>

#include "tools/dictgen/dictgen.h"

int main(int argc, char** argv) {
  tesmel::tool::DictgenOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Consumes the following argument as this option's value; a missing value exits at once with
    // status 2, like an unknown option.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "dictgen: " << arg << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--freedict-index") options.freeDictIndex = next();
    else if (arg == "--freedict-data") options.freeDictData = next();
    else if (arg == "--edict") options.edict = next();
    else if (arg == "--wordnet") options.wordnetDir = next();
    else if (arg == "--scowl") options.scowlDir = next();
    else if (arg == "--cmu") options.cmu = next();
    else if (arg == "--frequencies") options.frequencies = next();
    else if (arg == "--hand-glosses") options.handGlosses = next();
    else if (arg == "--excluded-words") options.excludedWords = next();
    else if (arg == "--authored") options.authoredDir = next();
    else if (arg == "--sources") {
      // The file is read whole while the arguments are parsed, so a missing file stops dictgen
      // before any generation starts.
      std::string path = next();
      std::ifstream file(path);
      if (!file) {
        std::cerr << "dictgen: cannot open " << path << "\n";
        return 2;
      }
      std::stringstream text;
      text << file.rdbuf();
      options.sourcesNote = text.str();
    }
    else if (arg == "--out") options.outDir = next();
    else if (arg == "--day") options.generatedDay = next();
    else if (arg == "--no-recordings") options.recordings = false;
    else if (arg == "--no-espeak-ipa") options.espeakIpa = false;
    else if (arg == "--review-sample") options.reviewSampleOut = next();
    else {
      // Every unrecognised argument, positional ones included, stops with a usage status of 2.
      std::cerr << "dictgen: unknown option " << arg << "\n";
      return 2;
    }
  }
  // --out is the only required option; every other setting keeps the default that DictgenOptions
  // gives it.
  if (options.outDir.empty()) {
    std::cerr << "dictgen: --out DIR is required\n";
    return 2;
  }
  // Failures during generation exit with 1, kept apart from the usage errors above, which exit
  // with 2.
  tesmel::Status status = tesmel::tool::runDictgen(options);
  if (!status) {
    std::cerr << "dictgen: " << status.error() << "\n";
    return 1;
  }
  return 0;
}
