// kavelune/store/text_lines_p.h: line and field splitting shared by the text formats.
#pragma once

#include <string_view>
#include <type_traits>
#include <vector>

namespace kavelune::store::detail {

// Calls `fn` with each line, without its LF or CR LF; `fn` may return false to stop early.
template <typename Fn>
void for_each_line(std::string_view text, Fn&& fn) {
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if constexpr (std::is_void_v<std::invoke_result_t<Fn&, std::string_view>>) {
      fn(line);
    } else if (!fn(line)) {
      return;
    }
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
}

inline std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

}  // namespace kavelune::store::detail
