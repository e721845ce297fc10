// A word's kin: the dictionary words of its family, each marked with the learner's stage,
// drawn by the word card as a small tree. Stages describe only the present; none of them
// speaks of decline or loss.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/relations.h"
#include "engine/core/types.h"

namespace tesmel::core {

// Days of interval from which a kin word counts as retained.
inline constexpr std::int64_t KIN_RETAINED_INTERVAL = 21;

enum class KinStage { unseen, learning, retained };

// The mark and name of a stage: a mark as well as a colour, so that stages are not told
// by colour alone.
struct KinStageView {
  std::string_view name;   // "unseen", "learning", "retained"
  std::string_view mark;   // "○", "◐", "✓"
  std::string_view label;  // "未習", "学習中", "定着"
};
const KinStageView& kinStageView(KinStage stage);

// The legend order.
inline constexpr std::array<KinStage, 3> KIN_STAGES = {KinStage::unseen, KinStage::learning, KinStage::retained};

// The stage of a word from its progress row (null: none). An interval of 21 days or more
// is retained whatever the review count.
KinStage kinStage(const ReviewState* row);

struct KinMember {
  std::string id;
  KinStage stage = KinStage::unseen;

  bool operator==(const KinMember&) const = default;
};

struct KinOverview {
  std::vector<KinMember> members;  // in the order of the relations file
  std::size_t total = 0;
  std::size_t retained = 0;
  std::size_t learning = 0;
};

// A word's progress row, or null.
using StateOf = std::function<const ReviewState*(std::string_view wordID)>;
// A word's headword, or nothing when the dictionary lacks the word.
using LabelOf = std::function<std::optional<std::string_view>(std::string_view wordID)>;

// The word's kin with their stages; null when it has none.
std::optional<KinOverview> kinOverview(const Relations& relations, std::string_view wordID, const StateOf& stateOf);

struct KinChip {
  std::string id;
  std::string label;
  KinStage stage = KinStage::unseen;
  std::string mark;
  std::string spoken;  // for assistive technology: "adoption（定着）"

  bool operator==(const KinChip&) const = default;
};

struct KinTree {
  std::string summary;  // "なかま 2語のうち 1語が定着", counting the shown chips only
  std::vector<KinChip> chips;
};

// The section's content, or null: relations not loaded, no kin, or no kin word that the
// dictionary knows (the two files may be of different editions).
std::optional<KinTree> kinTree(const Relations* relations, std::string_view wordID, const StateOf& stateOf,
                               const LabelOf& labelOf);

}  // namespace tesmel::core
