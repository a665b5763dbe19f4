// `kavelune_input dict weight-check`: how the weights of each scheme's code-table dictionaries
// spread against the agreed range 0 to 10000. Works on the files alone, without the service.
#include <algorithm>
#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include "apps/service/cli/cli.h"
#include "kavelune/base/file.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/data_dirs.h"
#include "kavelune/lexicon/codetable.h"
#include "kavelune/scheme/schema_read.h"

namespace kavelune::service::cli {

namespace fs = std::filesystem;

// Sorts the caller's vector in place and reads the figures by index, so the weights lose their
// file order. For an even count the median is the upper of the middle two: 4 weights give index 2.
// For p99, 200 weights give index 198, while 10 weights give index 9, which is the maximum itself.
// An empty vector returns before any index is taken.
WeightFigures weight_figures(std::vector<int64_t>& weights) {
  WeightFigures f;
  f.count = weights.size();
  if (weights.empty()) return f;
  std::ranges::sort(weights);
  f.median = weights[f.count / 2];
  f.p99 = weights[std::min(f.count * 99 / 100, f.count - 1)];
  f.max = weights.back();
  // The comparison is strict: a weight equal to the limit is still in range.
  f.over = static_cast<size_t>(std::ranges::count_if(weights, [](int64_t w) { return w > lexicon::kWeightLimit; }));
  return f;
}

namespace {

// The running sums for one scheme: examine_dictionary adds one file at a time, and
// run_weight_check counts the missing files itself.
struct SchemeWeights {
  // Counts only dictionaries examined to the end, so neither a missing file nor a refused one is
  // in it.
  size_t dictionaries = 0;
  size_t missing = 0;
  // Rows whose weight is absent, unreadable, zero or negative.
  uint64_t without_weight = 0;
  std::vector<int64_t> weights;
};

// A weight column the table reader refused as past the 32-bit range still is a weight, far out
// of range: read it whole (saturating at the 64-bit limit) so it is counted as such, never
// wrapped and never taken for a row without a weight.
std::optional<int64_t> wide_weight(std::string_view line, const lexicon::ColumnOrder& order) {
  if (!order.weight) return std::nullopt;
  // Passes one tab for each column before the weight: with the weight at index 2, two tabs are
  // passed and `at` stands on the first character of the third field. A line that runs out of tabs
  // has no weight column.
  size_t column = 0, at = 0;
  while (column < *order.weight) {
    const size_t tab = line.find('\t', at);
    if (tab == std::string_view::npos) return std::nullopt;
    at = tab + 1;
    ++column;
  }
  const size_t tab = line.find('\t', at);
  std::string_view field = line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at);
  if (field.starts_with('+')) field.remove_prefix(1);
  // from_chars alone would accept a minus sign and stop quietly before a trailing letter, so the
  // field must be digits throughout. A negative number therefore yields nothing and ends up among
  // the rows without a weight.
  if (field.empty() || !std::ranges::all_of(field, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (ec == std::errc::result_out_of_range) return std::numeric_limits<int64_t>::max();
  if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

// One dictionary text: its positive weights and the rows without one.
Result<void> examine_dictionary(const std::string& path_text, std::string_view text, SchemeWeights& into) {
  const std::optional<size_t> body_start = lexicon::find_body_start(text);
  // This return and the one for an undecided column order both come before `into` is changed, so a
  // refused dictionary adds nothing to the scheme's figures.
  if (!body_start) return fail("{}: 缺少 YAML 正文分隔行 `...`", path_text);
  const std::string_view body = text.substr(*body_start);
  const std::optional<size_t> marker = lexicon::find_no_comment_marker(body);
  const std::optional<lexicon::ColumnOrder> order = lexicon::detect_column_order(text, body, path_text, marker);
  if (!order) return fail("{}: 列声明残缺，无法判定权重列", path_text);
  std::vector<int64_t> weights;
  uint64_t without_weight = 0;
  lexicon::CodeTableParseStats stats;
  size_t at = 0;
  while (at < body.size()) {
    // The last line may lack a newline: find then gives npos, min cuts that to the size of the
    // body, and `at` moves past the end, which stops the loop.
    const size_t end = std::min(body.find('\n', at), body.size());
    std::string_view line = body.substr(at, end - at);
    // Compares the start of the line with the marker, so it has to run before `at` moves on. Lines
    // past the marker are parsed with comment handling off.
    const bool comments = !marker || at <= *marker;
    at = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The counter runs over the whole file, so only a change across the next call shows that this
    // very line had its weight refused.
    const uint64_t bad_before = stats.bad_weight;
    const std::optional<lexicon::CodeTableLine> entry = lexicon::parse_codetable_line(line, comments, false, *order, stats);
    if (!entry) continue;
    int64_t weight = entry->weight;
    // "3000000000" does not fit 32 bits, so it is read again here and counted at its full value; a
    // field such as "abc" gives 0 and joins the rows without a weight.
    if (stats.bad_weight != bad_before) weight = wide_weight(line, *order).value_or(0);
    if (weight > 0) {
      weights.push_back(weight);
    } else {
      ++without_weight;
    }
  }
  into.weights.insert(into.weights.end(), weights.begin(), weights.end());
  into.without_weight += without_weight;
  ++into.dictionaries;
  return {};
}

// `weights` gets sorted on the way and may be the scheme's own vector, so nothing after this may
// rely on file order. `out_of_range` is only ever set to true, so the caller has to start it at
// false.
std::string scheme_report(const std::string& label, const SchemeWeights& scheme, bool has_weight_spec,
                          std::vector<int64_t>& weights, bool& out_of_range) {
  std::string text = fmt::format("方案 {}  （{} 个词库", label, scheme.dictionaries);
  if (scheme.missing > 0) text += fmt::format("，{} 个文件缺失", scheme.missing);
  text += "）\n";
  const WeightFigures f = weight_figures(weights);
  if (f.count == 0) {
    text += fmt::format("  -  全部词库无权重列（{} 条）：按文件顺序排，无需归一化\n", scheme.without_weight);
  } else if (f.over == 0) {
    text += fmt::format("  ok {} 条带权重  中位={} p99={} 最大={}\n", f.count, f.median, f.p99, f.max);
    if (has_weight_spec) text += "     ⚠ 已配 [weight_spec] 但本方案权重本就守约——通常不必配\n";
  } else {
    out_of_range = true;
    // The count cannot be zero in this branch, so the division holds: 5 of 200 prints 2.5%.
    text += fmt::format("  !! {} 条带权重  中位={} p99={} 最大={}  超范围 {} 条（{:.1f}%）\n", f.count, f.median, f.p99, f.max, f.over,
                        static_cast<double>(f.over) * 100.0 / static_cast<double>(f.count));
    if (has_weight_spec) {
      text += "     已配 [weight_spec] —— 归一化生效，此处仅报源数据分布\n";
    } else {
      // The suggested maximum is p99 and not the real maximum, so a handful of huge weights does
      // not set the scale for all the others.
      text += fmt::format(
          "     建议在方案文件顶层追加（上锚点取 p99，离群值 clamp）：\n"
          "       [weight_spec]\n"
          "       median = {}\n"
          "       max = {}\n"
          "       mode = \"log\"\n",
          f.median, f.p99);
    }
  }
  return text + "\n";
}

}  // namespace

int run_weight_check(const Cli& cli, const std::vector<std::string>& args) {
  std::optional<fs::path> data;
  if (const auto flag = std::ranges::find(args, "--data"); flag != args.end()) {
    if (flag + 1 == args.end()) return report_failure(cli, "--data 后缺少目录");
    data = path_from_utf8(*(flag + 1));
  } else {
    data = config::system_data_dir();
    if (!data) return report_failure(cli, "找不到数据目录，请用 --data <目录> 指定");
  }
  const std::string data_text = path_to_utf8(*data);
  const fs::path schemas = *data / "schemas";
  std::error_code ec;
  // The error_code overload keeps a failed query from throwing; a failed query and an absent
  // directory both end here.
  if (!fs::is_directory(schemas, ec)) return report_failure(cli, fmt::format("{} 不是有效的数据目录（缺 schemas/）", data_text));
  cli.out(fmt::format("数据目录: {}\n约定值域: 0 ~ {}\n\n", data_text, lexicon::kWeightLimit));

  std::vector<fs::path> files;
  fs::directory_iterator it(schemas, ec), end;
  if (ec) return report_failure(cli, ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) return report_failure(cli, ec.message());
    const std::string name = encode_utf8(decode_utf8(path_to_utf8(it->path().filename())));
    if (name.ends_with(".schema.toml")) files.push_back(it->path());
  }
  // Directory iteration has no specified order; sorting keeps the report in the same order from
  // run to run.
  std::ranges::sort(files);

  size_t out_of_range_schemes = 0;
  for (const fs::path& file : files) {
    auto text = read_file(file);
    if (!text) continue;
    auto schema = scheme::schema_from_tree_text(*text);
    if (!schema) continue;
    std::string label = path_to_utf8(file.filename());
    // Cannot underflow, because the name matched the suffix when it was collected:
    // "wubi86.schema.toml" has 18 bytes, and taking off 12 leaves "wubi86".
    label.resize(label.size() - std::string_view(".schema.toml").size());
    SchemeWeights scheme;
    std::string problems;
    // Stays false when no dictionary names a path; such a scheme gets no section in the report.
    bool declared = false;
    for (const scheme::DictSpec& dict : schema->dictionaries) {
      if (dict.path.empty()) continue;
      declared = true;
      const fs::path path = schemas / path_from_utf8(dict.path);
      if (!fs::is_regular_file(path, ec)) {
        ++scheme.missing;
        continue;
      }
      auto contents = read_file(path);
      // The bytes are checked as UTF-8 before any parsing. Each kind of failure ends as the same
      // Result, so a bad file costs one line in `problems` and the next dictionary is still
      // examined.
      Result<void> examined = contents ? (is_valid_utf8(*contents) ? examine_dictionary(path_to_utf8(path), *contents, scheme)
                                                                   : fail("stream did not contain valid UTF-8"))
                                       : fail(contents.error());
      if (!examined) problems += fmt::format("  ?  {} （{}）\n", dict.path, examined.error().message);
    }
    if (!declared) continue;
    bool out_of_range = false;
    // The dictionaries that could not be read come first, as they are met.
    cli.out(problems + scheme_report(label, scheme, schema->weight_spec.has_value(), scheme.weights, out_of_range));
    if (out_of_range) ++out_of_range_schemes;
  }
  if (out_of_range_schemes == 0) {
    cli.out("全部方案的词库权重均在约定值域内。\n");
  } else {
    cli.out(fmt::format("{} 个方案超出约定值域，跨来源排序（短语 vs 码表）会失真。\n", out_of_range_schemes));
    cli.out("⚠️ 拼音方案即使超范围通常也不该配——其权重刻意在另一条轴，且引擎侧有按\n"
            "   原始权重标定的绝对阈值（COMPLETION_FAR_WEIGHT_FLOOR 等），归一化会让它们失效。\n");
  }
  // Weights out of range are a finding of the report and not a failure of the command, so the exit
  // code does not tell the two outcomes apart.
  return kExitOk;
}

}  // namespace kavelune::service::cli
