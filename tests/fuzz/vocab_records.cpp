// Stored vocabulary records from arbitrary bytes: reading never crashes, keeps only valid
// records, and what it keeps writes out as text that reads back as the same records and
// writes out byte for byte the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/core/vocab_size.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesmel::core;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto records = vocabRecordsFromJSON(text);
  for (const VocabRecord& record : records) check(isValidVocabRecord(record));
  const std::string written = vocabRecordsToJSON(records);
  check(written.front() == '[' && written.back() == ']');
  check(vocabRecordsFromJSON(written) == records);
  check(vocabRecordsToJSON(vocabRecordsFromJSON(written)) == written);
  const auto trimmed = vocabRecordsTrim(records);
  check(trimmed.size() == std::min(records.size(), VOCAB_MAX_RECORDS));
  for (std::size_t i = 1; i < trimmed.size(); ++i) check(trimmed[i - 1].day >= trimmed[i].day);
  return 0;
}
