// libime's pinyin conversion on its own, fed as kv_convert is for bench/convert_resident.sh: one
// typed input per line on stdin, one line of its first candidates on stdout, so that the script
// reads its resident memory beside ours over the same keys. An input that extends the previous
// one is typed as the keys it adds, as a person types; any other starts a fresh input.
//
//   libime_convert [--count N]   (its packaged dictionary and language model, its own defaults)
#include <libime/core/userlanguagemodel.h>
#include <libime/pinyin/pinyincontext.h>
#include <libime/pinyin/pinyindictionary.h>
#include <libime/pinyin/pinyinime.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  size_t count = 50;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--count" && i + 1 < argc) {
      count = std::strtoul(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  auto dict = std::make_unique<libime::PinyinDictionary>();
  dict->load(libime::PinyinDictionary::SystemDict, "/usr/share/libime/sc.dict", libime::PinyinDictFormat::Binary);
  auto model = std::make_unique<libime::UserLanguageModel>(LIBIME_MODEL_DIR "/zh_CN.lm");
  libime::PinyinIME ime(std::move(dict), std::move(model));
  libime::PinyinContext context(&ime);
  std::string typed;
  for (std::string line; std::getline(std::cin, line);) {
    if (line.starts_with(typed) && !typed.empty()) {
      context.type(std::string_view(line).substr(typed.size()));
    } else {
      context.clear();
      context.type(line);
    }
    typed = line;
    const auto& candidates = context.candidates();
    std::string out = line;
    for (size_t i = 0; i < std::min(count, candidates.size()); ++i) out += "\t" + candidates[i].toString();
    std::fprintf(stdout, "%s\n", out.c_str());
    std::fflush(stdout);
  }
  return 0;
}
