#include "engine/app/shell.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <optional>
#include <utility>

#include "engine/core/comeback.h"
#include "engine/core/day.h"
#include "engine/core/quiz_rules.h"
#include "engine/core/review.h"
#include "engine/core/short_session.h"

namespace tesmel::app {

namespace {

std::optional<double> numberOf(const store::MetaValue& value) {
  if (const double* number = std::get_if<double>(&value)) return *number;
  return std::nullopt;
}

std::optional<bool> flagOf(const store::MetaValue& value) {
  if (const bool* flag = std::get_if<bool>(&value)) return *flag;
  return std::nullopt;
}

// A stored level that is not a whole number in int range reads as the default.
std::optional<int> levelOf(const store::MetaValue& value) {
  auto number = numberOf(value);
  if (!number || *number != std::floor(*number) || std::fabs(*number) > 1e6) return std::nullopt;
  return static_cast<int>(*number);
}

}  // namespace

Shell::Shell(core::WordStore words, store::ProgressStore progress, std::vector<core::ReviewState> states, Post post,
             ReportSaveError reportSaveError, Clock clock)
    : words_(std::move(words)),
      scheduler_(words_),
      progress_(std::make_shared<store::ProgressStore>(std::move(progress))),
      post_(std::move(post)),
      reportSaveError_(std::move(reportSaveError)),
      clock_(std::move(clock)) {
  replaceTable(std::move(states));
}

void Shell::replaceTable(std::vector<core::ReviewState> stored) {
  // Writes finish in the order they were posted, so a write still unconfirmed here was
  // posted after the read and the read cannot have seen it: its newer state stays.
  std::vector<core::ReviewState> unconfirmed;
  for (const auto& [id, count] : unsaved_) {
    if (auto kept = table_.find(id); kept != table_.end()) unconfirmed.push_back(kept->second);
  }
  table_.clear();
  order_.clear();
  for (auto& state : stored) keep(std::move(state));
  // Stored states in word-id order, whatever order the store gave them in.
  std::sort(order_.begin(), order_.end());
  for (auto& state : unconfirmed) keep(std::move(state));
  rebuildList();
}

void Shell::keep(core::ReviewState state) {
  auto found = table_.find(state.wordID);
  if (found != table_.end()) {
    found->second = std::move(state);
    return;
  }
  order_.push_back(state.wordID);
  std::string id = state.wordID;
  table_.emplace(std::move(id), std::move(state));
}

core::DayKey Shell::todayKey() const { return core::dayKey(clock_()); }

void Shell::rebuildList() {
  states_.clear();
  states_.reserve(order_.size());
  for (const auto& id : order_) states_.push_back(table_.find(id)->second);
}

core::ReviewState Shell::stateFor(std::string_view wordID) const {
  auto found = table_.find(wordID);
  return found != table_.end() ? found->second : core::newReviewState(wordID, todayKey());
}

bool Shell::hasStudied(std::string_view wordID) const {
  auto found = table_.find(wordID);
  return found != table_.end() && found->second.reps >= 1;
}

void Shell::onGraded(core::ReviewState state) {
  std::string id = state.wordID;
  ++unsaved_[id];
  keep(state);
  rebuildList();
  auto written = std::make_shared<Status>(success());
  post_([progress = progress_, state = std::move(state), written] { *written = progress->put({&state, 1}); },
        [this, written, id = std::move(id)] {
          if (auto count = unsaved_.find(id); count != unsaved_.end() && --count->second == 0) unsaved_.erase(count);
          if (!*written) reportSaveError_(GRADE_SAVE_FAILED);
        });
}

core::ReviewState Shell::grade(std::string_view wordID, core::Rating rating) {
  core::ReviewState before = stateFor(wordID);
  core::ReviewState after = before;
  core::applyRating(rating, after, todayKey(), core::nowSeconds(clock_()));
  onGraded(std::move(after));
  return before;
}

void Shell::restore(core::ReviewState snapshot) {
  snapshot.updatedAt = core::nowSeconds(clock_());
  onGraded(std::move(snapshot));
}

std::array<std::int64_t, 4> Shell::previewIntervals(std::string_view wordID) const {
  return core::previewIntervals(stateFor(wordID), todayKey());
}

std::optional<core::ReviewCard> Shell::reviewCard(std::string_view wordID, bool backSeen) {
  if (!settings_.quizEnabled || (!quizIndex_ && !relations_)) return std::nullopt;
  auto found = table_.find(wordID);
  std::optional<std::int64_t> reps;
  double stability = 0;
  if (found != table_.end()) {
    reps = found->second.reps;
    stability = found->second.stability;
  }
  return core::reviewCardFor(true, relations_.get(), quizIndex_.get(), wordID, reps, stability, backSeen,
                             [this](std::string_view id) { return hasStudied(id); });
}

std::vector<const core::Word*> Shell::nextBatch(std::span<const std::string_view> served, std::int64_t limit) const {
  return scheduler_.dueBatch(states_, limit, served, todayKey());
}

void Shell::runWaiting(std::vector<std::function<void()>>& waiting) {
  auto callbacks = std::move(waiting);
  waiting.clear();
  for (auto& callback : callbacks) callback();
}

void Shell::withRelations(std::function<void()> then) {
  if (relations_) return then();
  relationsWaiting_.push_back(std::move(then));
  if (relationsWaiting_.size() > 1) return;  // the read is under way
  auto read = std::make_shared<std::shared_ptr<const core::Relations>>();
  post_([source = relationsSource_, read] { *read = std::make_shared<const core::Relations>(source ? source() : core::Relations()); },
        [this, read] {
          relations_ = std::move(*read);
          runWaiting(relationsWaiting_);
        });
}

std::optional<core::KinTree> Shell::kinFor(std::string_view wordID) const {
  return core::kinTree(
      relations_.get(), wordID,
      [this](std::string_view id) -> const core::ReviewState* {
        auto found = table_.find(id);
        return found == table_.end() ? nullptr : &found->second;
      },
      [this](std::string_view id) -> std::optional<std::string_view> {
        const core::Word* entry = words_.word(id);
        return entry ? std::optional<std::string_view>(entry->word) : std::nullopt;
      });
}

void Shell::prepareQuizIndex(std::function<void()> then) {
  if (quizIndex_) return then();
  quizIndexWaiting_.push_back(std::move(then));
  if (quizIndexWaiting_.size() > 1) return;
  auto built = std::make_shared<std::shared_ptr<const core::QuizIndex>>();
  // The dictionary never changes after start-up, so the worker may read it.
  post_([entries = std::span<const core::Word>(words_.all()), built] { *built = std::make_shared<const core::QuizIndex>(entries); },
        [this, built] {
          quizIndex_ = std::move(*built);
          runWaiting(quizIndexWaiting_);
        });
}

Shell::TodayView Shell::today() const {
  const core::DayKey day = todayKey();
  const auto mode = core::toeicModeNamed(settings_.toeicMode).value_or(core::ToeicMode::off);
  const int level = settings_.selectedLevel;
  TodayView view;
  view.queue = scheduler_.buildQueue(states_, std::span<const int>(&level, 1), core::WordOrder::sequential, mode, day);
  view.dueCount = scheduler_.dueCount(states_, day);
  if (core::offersShortSession(view.dueCount)) {
    view.shortQueue = scheduler_.dueBatch(states_, core::SHORT_SESSION_SIZE, {}, day);
  }
  if (auto bands = core::toeicBands(mode)) {
    view.toeicCandidates = words_.toeicWords(*bands, scheduler_.permittedLevels()).size();
  }
  for (const auto& state : states_) {
    if (view.weak.size() == WEAK_LIST_LIMIT) break;
    if (!core::isWeak(state)) continue;
    if (const core::Word* entry = words_.word(state.wordID)) view.weak.push_back(entry);
  }
  view.showsQuizIntro = core::showsQuizIntro(settings_.quizEnabled, settings_.quizIntroShown, core::studiedCount(states_));
  return view;
}

void Shell::loadSettings(std::function<void()> done) {
  static const store::SettingKey* const ORDER[] = {&store::SPEECH_RATE, &store::SELECTED_LEVEL,
                                                   &store::SECTIONS_EXPANDED_BY_DEFAULT, &store::TOEIC_MODE,
                                                   &store::QUIZ_ENABLED_KEY, &store::QUIZ_INTRO_SHOWN_KEY};
  auto values = std::make_shared<std::vector<store::MetaValue>>();
  post_(
      [progress = progress_, values] {
        for (const store::SettingKey* key : ORDER) {
          auto value = store::readSetting(*progress, *key);
          values->push_back(value ? std::move(*value) : key->fallback);
        }
      },
      [this, values, done = std::move(done)] {
        const auto& v = *values;
        const ShellSettings defaults;
        settings_.speechRate = numberOf(v[0]).value_or(store::DEFAULT_RATE);
        settings_.selectedLevel = levelOf(v[1]).value_or(defaults.selectedLevel);
        settings_.sectionsExpandedByDefault = flagOf(v[2]).value_or(defaults.sectionsExpandedByDefault);
        const std::string* mode = std::get_if<std::string>(&v[3]);
        settings_.toeicMode = mode && core::toeicModeNamed(*mode) ? *mode : defaults.toeicMode;
        settings_.quizEnabled = flagOf(v[4]).value_or(defaults.quizEnabled);
        settings_.quizIntroShown = flagOf(v[5]).value_or(false);  // the stored default, now that it is known
        done();
      });
}

void Shell::writeSetting(const store::SettingKey& key, store::MetaValue value, bool reported) {
  auto written = std::make_shared<Status>(success());
  post_([progress = progress_, name = key.name, value = std::move(value),
         written] { *written = progress->setMeta(name, value); },
        [this, written, reported] {
          if (reported && !*written) reportSaveError_(SETTING_SAVE_FAILED);
        });
}

void Shell::setQuizEnabled(bool enabled) {
  settings_.quizEnabled = enabled;
  writeSetting(store::QUIZ_ENABLED_KEY, enabled, true);
  if (enabled) markQuizIntroShown();
}

void Shell::markQuizIntroShown() {
  if (settings_.quizIntroShown) return;
  settings_.quizIntroShown = true;
  writeSetting(store::QUIZ_INTRO_SHOWN_KEY, true, true);
}

Status Shell::setSilent(SilentSetting setting, const store::MetaValue& value) {
  switch (setting) {
    case SilentSetting::speechRate: {
      auto rate = numberOf(value);
      if (!rate || !std::isfinite(*rate) || *rate <= 0) return Error{"speechRate must be a positive number"};
      settings_.speechRate = *rate;
      writeSetting(store::SPEECH_RATE, *rate, false);
      return success();
    }
    case SilentSetting::selectedLevel: {
      auto level = levelOf(value);
      if (!level) return Error{"selectedLevel must be a whole number"};
      settings_.selectedLevel = *level;
      writeSetting(store::SELECTED_LEVEL, static_cast<double>(*level), false);
      return success();
    }
    case SilentSetting::toeicMode: {
      const std::string* mode = std::get_if<std::string>(&value);
      if (!mode || !core::toeicModeNamed(*mode)) return Error{"toeicMode must be \"off\", \"core\" or \"corePlus\""};
      settings_.toeicMode = *mode;
      writeSetting(store::TOEIC_MODE, *mode, false);
      return success();
    }
    case SilentSetting::sectionsExpandedByDefault: {
      auto flag = flagOf(value);
      if (!flag) return Error{"sectionsExpandedByDefault must be true or false"};
      settings_.sectionsExpandedByDefault = *flag;
      writeSetting(store::SECTIONS_EXPANDED_BY_DEFAULT, *flag, false);
      return success();
    }
  }
  return Error{"unknown setting"};
}

void Shell::resetProgress(std::function<void(Status)> done) {
  struct Outcome {
    Status status = success();
    std::optional<std::vector<core::ReviewState>> states;
  };
  auto outcome = std::make_shared<Outcome>();
  post_(
      [progress = progress_, outcome] {
        Status cleared = progress->clear();
        Status removed = cleared ? progress->removeMeta(store::VOCAB_RECORDS_KEY.name) : cleared;
        // Re-read whatever happened: after a failed step the table must still show the store.
        auto states = progress->all();
        if (states) outcome->states = std::move(*states);
        outcome->status = !removed ? removed : states ? success() : Status(Error{states.error()});
      },
      [this, outcome, done = std::move(done)] {
        if (outcome->states) replaceTable(std::move(*outcome->states));
        done(outcome->status);
      });
}

void Shell::reloadProgress(std::function<void(Status)> done) {
  auto read = std::make_shared<std::optional<Result<std::vector<core::ReviewState>>>>();
  post_([progress = progress_, read] { read->emplace(progress->all()); },
        [this, read, done = std::move(done)] {
          Result<std::vector<core::ReviewState>>& states = **read;
          if (!states) return done(Error{states.error()});
          replaceTable(std::move(*states));
          done(success());
        });
}

void Shell::awaitWrites() const {
  // The store's jobs run one at a time in order: once this one runs, those before it ran.
  auto landed = std::make_shared<std::promise<void>>();
  std::future<void> done = landed->get_future();
  post_([landed] { landed->set_value(); }, [] {});
  done.wait();
}

}  // namespace tesmel::app
