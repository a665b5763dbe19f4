// Whether learning works for a user: multi-character words of the shipped pinyin table whose
// first candidate is not the word are typed and chosen from the list (paging to them and
// pressing their number), then typed again. Reports how many now come first and how many keys
// the second pass saved, for each learning setting the configuration offers.
//
//   learning_bench [words, default 200]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/store/store.h"

namespace {

namespace fs = std::filesystem;
using namespace kavelune;

const fs::path kRime = "/usr/share/rime-data";

struct Word {
  std::string text;
  std::string pinyin;
};

// Body rows of the Rime table: text, syllables separated by spaces, optional weight.
std::vector<Word> read_words(const fs::path& file) {
  std::ifstream in(file);
  std::vector<Word> all;
  bool body = false;
  for (std::string line; std::getline(in, line);) {
    if (!body) {
      body = line == "...";
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const size_t end = line.find('\t', tab + 1);
    Word w{line.substr(0, tab), line.substr(tab + 1, end == std::string::npos ? std::string::npos : end - tab - 1)};
    std::erase(w.pinyin, ' ');
    if (w.text.size() < 6 || w.pinyin.empty() || w.pinyin.size() > 20) continue;
    if (!std::all_of(w.pinyin.begin(), w.pinyin.end(), [](char c) { return c >= 'a' && c <= 'z'; })) continue;
    all.push_back(std::move(w));
  }
  std::mt19937 rng(30);
  std::shuffle(all.begin(), all.end(), rng);
  return all;
}

bridge::KeyEvent key(uint32_t vk, uint8_t type) {
  bridge::KeyEvent ev;
  ev.vk = vk;
  ev.event_type = type;
  return ev;
}

class Keyboard {
 public:
  explicit Keyboard(coordinator::Coordinator& core) : core_(core) {}
  void press(uint32_t vk) {
    core_.on_key_event(key(vk, 0));
    core_.on_key_event(key(vk, 1));
    ++keys_;
  }
  void type(std::string_view letters) {
    for (char c : letters) press(static_cast<uint32_t>(c - 'a' + 'A'));
  }
  size_t keys() const { return keys_; }

 private:
  coordinator::Coordinator& core_;
  size_t keys_ = 0;
};

// The word's place in the list for its pinyin, or none.
std::optional<size_t> place_of(coordinator::Coordinator& core, const Word& w) {
  Keyboard k(core);
  k.type(w.pinyin);
  const auto s = core.input_snapshot();
  k.press(0x1B);
  for (size_t i = 0; i < s.candidates.size(); ++i) {
    if (s.candidates[i].text == w.text) return i;
  }
  return std::nullopt;
}

// Types the word and takes it from the list: paging down to it, then its number (Space for
// the first). Whether it was first before the choice.
bool type_and_choose(coordinator::Coordinator& core, Keyboard& k, const Word& w, size_t per_page) {
  k.type(w.pinyin);
  const auto s = core.input_snapshot();
  size_t index = 0;
  while (index < s.candidates.size() && s.candidates[index].text != w.text) ++index;
  if (index == s.candidates.size()) {
    k.press(0x1B);
    return false;
  }
  if (index == 0) {
    k.press(' ');
    return true;
  }
  for (size_t page = 0; page < index / per_page; ++page) k.press(0x22);
  k.press(static_cast<uint32_t>('1' + index % per_page));
  return false;
}

struct Setting {
  const char* name;
  void (*apply)(config::Config&);
};

config::Config base_config() {
  config::Config c;
  c.schema.active = "pinyin_simp";
  c.schema.available = {"pinyin_simp"};
  c.input.default_.chinese_mode = true;
  return c;
}

std::shared_ptr<coordinator::Coordinator> make(const fs::path& root, const fs::path& data, const config::Config& cfg,
                                               std::shared_ptr<store::Store> store) {
  coordinator::CoordinatorParts parts;
  parts.config = cfg;
  parts.system_data_dir = data;
  parts.user_data_dir = root / "user";
  parts.local_data_dir = root / "local";
  parts.store = std::move(store);
  return coordinator::make_coordinator(std::move(parts));
}

}  // namespace

int main(int argc, char** argv) {
  const size_t want = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  if (!fs::exists(kRime / "pinyin_simp.dict.yaml")) {
    std::fprintf(stderr, "learning_bench: %s/pinyin_simp.dict.yaml is not installed\n", kRime.c_str());
    return 1;
  }
  const fs::path root = fs::temp_directory_path() / "kv_learning_bench";
  fs::remove_all(root);
  fs::create_directories(root / "data");
  fs::copy(fs::path(KV_SOURCE_DIR) / "data" / "schemas", root / "data" / "schemas", fs::copy_options::recursive);
  fs::copy_file(kRime / "pinyin_simp.dict.yaml", root / "data" / "schemas" / "pinyin_simp.dict.yaml");
  if (fs::exists(fs::path(KV_BUILD_DATA_DIR) / "schemas" / "lm_sc.gram")) {
    fs::copy_file(fs::path(KV_BUILD_DATA_DIR) / "schemas" / "lm_sc.gram", root / "data" / "schemas" / "lm_sc.gram");
  }
  if (fs::exists(fs::path(KV_SOURCE_DIR) / "data" / "config.toml")) {
    fs::copy_file(fs::path(KV_SOURCE_DIR) / "data" / "config.toml", root / "data" / "config.toml");
  }
  const fs::path data = root / "data";

  // The same words for every setting: found in the list, not first, with a store of no history.
  std::vector<Word> words;
  {
    auto core = make(root / "probe", data, base_config(), nullptr);
    for (const Word& w : read_words(kRime / "pinyin_simp.dict.yaml")) {
      if (words.size() >= want) break;
      const auto place = place_of(*core, w);
      if (place && *place > 0) words.push_back(w);
    }
  }
  std::printf("learning_bench: %zu multi-character words of pinyin_simp, none first before\n", words.size());

  const Setting settings[] = {
      {"defaults (frequency off, auto-learn off)", [](config::Config&) {}},
      {"schema.pinyin.frequency.enabled", [](config::Config& c) { c.schema.pinyin.frequency.enabled = true; }},
      {"frequency + auto_learn (promote_count 2)",
       [](config::Config& c) {
         c.schema.pinyin.frequency.enabled = true;
         c.schema.pinyin.auto_learn.enabled = true;
         c.schema.pinyin.auto_learn.promote_count = 2;
       }},
  };
  int n = 0;
  for (const Setting& setting : settings) {
    const fs::path dir = root / ("run" + std::to_string(n++));
    config::Config cfg = base_config();
    setting.apply(cfg);
    auto store = store::Store::open(dir / "user");
    auto core = make(dir, data, cfg, store ? *store : nullptr);
    const size_t per_page = core->config_snapshot()->config.ui.candidate.per_page;
    Keyboard first_pass(*core);
    for (const Word& w : words) type_and_choose(*core, first_pass, w, per_page);
    Keyboard second_pass(*core);
    size_t first = 0;
    for (const Word& w : words) first += type_and_choose(*core, second_pass, w, per_page) ? 1 : 0;
    std::printf("  %-45s first after one choice: %zu / %zu (%.1f %%); keys %zu -> %zu (saved %zd)\n", setting.name,
                first, words.size(), words.empty() ? 0.0 : 100.0 * static_cast<double>(first) / static_cast<double>(words.size()),
                first_pass.keys(), second_pass.keys(),
                static_cast<ssize_t>(first_pass.keys()) - static_cast<ssize_t>(second_pass.keys()));
  }
  fs::remove_all(root);
  return 0;
}
