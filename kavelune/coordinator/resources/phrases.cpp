#include "kavelune/coordinator/resources/phrases.h"

#include <algorithm>

#include "kavelune/base/log.h"
#include "kavelune/base/time.h"
#include "kavelune/coordinator/candidate_marks.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/resources/resources_log_target.h"
#include "kavelune/quick/dict_candidates.h"
#include "kavelune/quick/phrase_file.h"
#include "kavelune/store/store.h"

namespace kavelune::coordinator::resources {

void load_phrases_at_start(CoreResources& res, store::Store* store) {
  res.system_phrases_path = res.dirs.resolve("", "system.phrases.toml");
  if (!res.system_phrases_path && res.dirs.system_data_dir) {
    log::warn(kLogTarget, "system.phrases.toml 缺失（用户/安装目录均未找到），系统短语将为空");
  }
  if (store && res.system_phrases_path) {
    std::vector<store::SystemPhrase> list = quick::parse_phrase_file(*res.system_phrases_path);
    const std::string hash = store::system_phrase_hash(list);
    // A failed listing counts as holding some: only a missing or changed hash syncs then.
    const auto listed = store->list_system_phrases();
    const bool store_empty = listed && listed->empty();
    const auto stored = store->get_phrase_sys_hash();
    const bool hash_differs = !stored || !*stored || **stored != hash;
    if (hash_differs || store_empty) {
      if (auto counts = store->sync_system_phrases(list)) {
        log::info(kLogTarget, "Synced system phrases: +{} ~{} -{}", counts->added, counts->updated, counts->removed);
        (void)store->set_phrase_sys_hash(hash);
      }
    }
    std::unique_lock lock(res.system_phrases_mutex);
    res.system_phrases = std::move(list);
  }
  reload_user_phrases(res, store);
}

std::vector<store::SystemPhrase> system_phrases_snapshot(CoreResources& res, std::string_view reason) {
  if (res.system_phrases_path) {
    std::vector<store::SystemPhrase> fresh = quick::parse_phrase_file(*res.system_phrases_path);
    if (!fresh.empty()) {
      std::unique_lock lock(res.system_phrases_mutex);
      res.system_phrases = fresh;
      return fresh;
    }
    log::warn(kLogTarget, "{}：重读 system.phrases.toml 为空（文件缺失或语法错误），沿用启动缓存", reason);
  }
  std::shared_lock lock(res.system_phrases_mutex);
  return res.system_phrases;
}

void seed_system_phrases(CoreResources& res, store::Store* store, std::string_view reason) {
  if (!store) return;
  const std::vector<store::SystemPhrase> list = system_phrases_snapshot(res, reason);
  if (list.empty()) return;
  size_t seeded = 0;
  for (const store::SystemPhrase& p : list) {
    auto existing = store->get_phrase(p.code, p.text);
    if (!existing) {
      log::warn(kLogTarget, "{}：系统短语补齐失败: {}", reason, existing.error().message);
      return;
    }
    if (*existing) continue;
    store::PhraseValue value;
    value.weight = p.weight;
    value.position = p.position;
    value.enabled = true;
    value.is_system = true;
    value.overrides_system = false;
    if (auto put = store->put_phrase(p.code, p.text, value); !put) {
      log::warn(kLogTarget, "{}：系统短语补齐失败: {}", reason, put.error().message);
      return;
    }
    ++seeded;
  }
  if (seeded > 0) log::info(kLogTarget, "{}：补回 {} 条缺失的系统短语", reason, seeded);
}

void reload_user_phrases(CoreResources& res, store::Store* store) {
  std::vector<store::PhraseEntry> entries;
  if (store) {
    if (auto listed = store->list_enabled_phrases()) entries = std::move(*listed);
  }
  const quick::ProgramOps* ops = nullptr;
  {
    std::shared_lock lock(res.phrase_index_mutex);
    ops = res.phrase_ops;
  }
  // Built and parsed outside the lock, so keys go on over the old index meanwhile.
  quick::PhraseIndex index = quick::build_phrase_index(entries, ops);
  std::unique_lock lock(res.phrase_index_mutex);
  if (res.phrase_ops != ops) quick::parse_phrase_programs(index, res.phrase_ops);
  res.phrase_index.swap(index);
}

std::function<std::vector<std::string>()> commit_history_source(std::weak_ptr<Coordinator> core) {
  return [core = std::move(core)] {
    auto c = core.lock();
    return c ? c->snapshot_commit_history() : std::vector<std::string>();
  };
}

PhraseLookups::PhraseLookups(std::shared_ptr<CoreResources> res, const quick::ProgramOps* ops, PhraseSources sources)
    : res_(std::move(res)), ops_(ops), history_(std::move(sources.history)), host_(std::move(sources.host)) {
  // The index's programs are parsed once, here and at each rebuild, for the ops that look it up
  // (the command bar's, made once at the start, before keys); a key then only evaluates them.
  if (!ops_) return;
  std::unique_lock lock(res_->phrase_index_mutex);
  if (res_->phrase_ops == ops_) return;
  res_->phrase_ops = ops_;
  quick::parse_phrase_programs(res_->phrase_index, ops_);
}

std::vector<Candidate> PhraseLookups::exact_phrases(std::string_view code) const {
  std::vector<quick::PhraseCandidate> found;
  {
    std::shared_lock lock(res_->phrase_index_mutex);
    if (!res_->phrase_index.contains(code)) return {};
    found = quick::expand_phrase_text(res_->phrase_index, code, lookup(), host_);
  }
  return to_candidates(found, code);
}

std::vector<Candidate> PhraseLookups::phrase_completions(std::string_view code) const {
  std::vector<quick::PhraseCandidate> found;
  {
    std::shared_lock lock(res_->phrase_index_mutex);
    // Most keys have no phrase to complete, and the lookup reads the local time, which on
    // Windows asks the system's time-zone rules of the registry (some twenty server calls a key
    // under Wine).
    if (!quick::has_phrase_completion(res_->phrase_index, code)) return {};
    found = quick::phrase_candidates(res_->phrase_index, code, lookup(), 1);
  }
  return to_candidates(found, code);
}

std::vector<Candidate> PhraseLookups::eval_dict_candidates(std::vector<Candidate> list, std::string_view code) const {
  if (!ops_) return list;
  // Only the words that may expand go to the evaluation; the rest stay where they are.
  std::vector<quick::DictCandidate> words;
  for (size_t i = 0; i < list.size(); ++i) {
    const Candidate& c = list[i];
    if (c.phrase || is_command(c) || !has_template_byte(c.text)) continue;
    quick::DictCandidate w;
    w.origin = i;
    w.text = c.text;
    w.code = c.code;
    words.push_back(std::move(w));
  }
  if (words.empty()) return list;
  const size_t asked = words.size();
  const quick::DictEvalInputs inputs{.clock = [] { return local_now(); },
                                     .history = history_,
                                     .host = &host_,
                                     .ops = ops_};
  std::vector<quick::DictCandidate> found = quick::eval_cmdbar_dict_candidates(std::move(words), code, inputs);
  const auto apply = [](Candidate& c, quick::DictCandidate& w) {
    c.text = std::move(w.text);
    c.code = std::move(w.code);
    if (w.command) {
      // Shown with its value; picking it evaluates the word's text again.
      c.command = std::move(*w.command);
      set_mark(c, Mark::command);
    }
    if (w.array_completion && w.full_code) {
      // Choosing it types the array's own code, where its elements show.
      c.command_input = std::move(*w.full_code);
      set_mark(c, Mark::expansion);
    }
  };
  // The evaluation keeps the order of the words, each giving none, one or several: when each
  // gave one, every word takes its value in place.
  const bool one_each = found.size() == asked &&
                        std::adjacent_find(found.begin(), found.end(), [](const auto& a, const auto& b) {
                          return a.origin >= b.origin;
                        }) == found.end();
  if (one_each) {
    for (quick::DictCandidate& w : found) apply(list[w.origin], w);
    return list;
  }
  std::vector<Candidate> out;
  out.reserve(list.size() + found.size() - asked);
  size_t next = 0;  // the first value not yet taken
  for (size_t i = 0; i < list.size(); ++i) {
    const Candidate& c = list[i];
    if (c.phrase || is_command(c) || !has_template_byte(c.text)) {
      out.push_back(std::move(list[i]));
      continue;
    }
    size_t end = next;
    while (end < found.size() && found[end].origin == i) ++end;
    for (; next < end; ++next) {
      out.push_back(next + 1 == end ? std::move(list[i]) : list[i]);
      apply(out.back(), found[next]);
    }
  }
  return out;
}

bool PhraseLookups::has_longer_phrase(std::string_view code) const {
  std::shared_lock lock(res_->phrase_index_mutex);
  return quick::has_phrase_completion(res_->phrase_index, code);
}

quick::PhraseLookup PhraseLookups::lookup() const {
  quick::PhraseLookup lookup;
  lookup.now = local_now();
  if (history_) lookup.history = history_();
  lookup.ops = ops_;
  return lookup;
}

std::vector<Candidate> PhraseLookups::to_candidates(std::vector<quick::PhraseCandidate>& found, std::string_view code) {
  std::vector<Candidate> out;
  out.reserve(found.size());
  for (quick::PhraseCandidate& p : found) {
    Candidate c;
    c.text = std::move(p.text);
    c.code = p.full_code ? *p.full_code : std::string(code);
    c.weight = p.weight;
    c.raw_weight = p.weight;
    c.system_phrase = p.is_system;
    if (p.command) {
      // Shown with its value; picking it runs the command.
      c.command = std::move(*p.command);
      set_mark(c, Mark::command);
    }
    out.push_back(std::move(c));
  }
  return out;
}

namespace {

// The core's own phrase source, while no command bar brings one.
class IndexPhraseSeam final : public PhraseSeam {
 public:
  explicit IndexPhraseSeam(PhraseLookups lookups) : lookups_(std::move(lookups)) {}

  std::vector<Candidate> exact_phrases(std::string_view code) override { return lookups_.exact_phrases(code); }
  std::vector<Candidate> phrase_completions(std::string_view code) override {
    return lookups_.phrase_completions(code);
  }
  std::vector<Candidate> eval_dict_candidates(std::vector<Candidate> list, std::string_view code) override {
    return lookups_.eval_dict_candidates(std::move(list), code);
  }
  bool has_longer_phrase(std::string_view code) override { return lookups_.has_longer_phrase(code); }

 private:
  PhraseLookups lookups_;
};

}  // namespace

std::shared_ptr<PhraseSeam> make_phrase_seam(std::shared_ptr<CoreResources> res, const quick::ProgramOps* ops,
                                             PhraseSources sources) {
  return std::make_shared<IndexPhraseSeam>(PhraseLookups(std::move(res), ops, std::move(sources)));
}

void LatePhraseSeam::set_lookups(std::shared_ptr<const PhraseLookups> lookups) {
  std::lock_guard lock(set_mutex_);
  if (owned_ || !lookups) return;
  owned_ = std::move(lookups);
  lookups_.store(owned_.get(), std::memory_order_release);
}

std::vector<Candidate> LatePhraseSeam::exact_phrases(std::string_view code) {
  const PhraseLookups* l = lookups();
  return l ? l->exact_phrases(code) : std::vector<Candidate>{};
}

std::vector<Candidate> LatePhraseSeam::phrase_completions(std::string_view code) {
  const PhraseLookups* l = lookups();
  return l ? l->phrase_completions(code) : std::vector<Candidate>{};
}

bool LatePhraseSeam::has_longer_phrase(std::string_view code) {
  const PhraseLookups* l = lookups();
  return l && l->has_longer_phrase(code);
}

std::vector<Candidate> LatePhraseSeam::eval_dict_candidates(std::vector<Candidate> list, std::string_view code) {
  const PhraseLookups* l = lookups();
  if (!l) return list;
  return l->eval_dict_candidates(std::move(list), code);
}

}  // namespace kavelune::coordinator::resources
