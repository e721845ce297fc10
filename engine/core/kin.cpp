/*
 * Works out the learner's stage for each kin word of a word, and turns that list into chips for
 * display. kinOverview reads the kin ids from relations and each id's progress row through
 * stateOf. kinTree then drops the ids that labelOf does not know and pairs each remaining id with
 * its stage's mark and label. Its summary counts only the chips shown.
 */
#include "engine/core/kin.h"

namespace tesmel::core {

const KinStageView& kinStageView(KinStage stage) {
  static constexpr KinStageView VIEWS[] = {
      {"unseen", "○", "未習"},
      {"learning", "◐", "学習中"},
      {"retained", "✓", "定着"},
  };
  // Indexed by the enum's value, so the rows must keep the order unseen, learning, retained.
  return VIEWS[static_cast<std::size_t>(stage)];
}

KinStage kinStage(const ReviewState* row) {
  if (row == nullptr) return KinStage::unseen;
  // The interval is checked before reps, so a row with a 21-day interval and no reps is retained,
  // while a row with no reps and a shorter interval is unseen.
  if (row->interval >= KIN_RETAINED_INTERVAL) return KinStage::retained;
  if (row->reps < 1) return KinStage::unseen;
  return KinStage::learning;
}

std::optional<KinOverview> kinOverview(const Relations& relations, std::string_view wordID, const StateOf& stateOf) {
  const std::span<const std::string_view> kin = relations.kin(wordID);
  if (kin.empty()) return std::nullopt;
  KinOverview overview;
  for (const std::string_view id : kin) {
    const KinStage stage = kinStage(stateOf(id));
    overview.members.push_back({std::string(id), stage});
    if (stage == KinStage::retained) ++overview.retained;
    if (stage == KinStage::learning) ++overview.learning;
  }
  overview.total = overview.members.size();
  return overview;
}

std::optional<KinTree> kinTree(const Relations* relations, std::string_view wordID, const StateOf& stateOf,
                               const LabelOf& labelOf) {
  if (relations == nullptr) return std::nullopt;
  const auto overview = kinOverview(*relations, wordID, stateOf);
  if (!overview) return std::nullopt;
  KinTree tree;
  std::size_t retained = 0;
  for (const KinMember& member : overview->members) {
    const std::optional<std::string_view> label = labelOf(member.id);
    if (!label) continue;
    const KinStageView& view = kinStageView(member.stage);
    tree.chips.push_back({member.id, std::string(*label), member.stage, std::string(view.mark),
                          std::string(*label) + "（" + std::string(view.label) + "）"});
    if (member.stage == KinStage::retained) ++retained;
  }
  if (tree.chips.empty()) return std::nullopt;
  tree.summary = "なかま " + std::to_string(tree.chips.size()) + "語のうち " + std::to_string(retained) + "語が定着";
  return tree;
}

}  // namespace tesmel::core
