#include "kavelune/quick/user_file.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "kavelune/base/log.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/toml_parse.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/toml_text.h"
#include "kavelune/quick/template.h"
#include "kavelune/store/store.h"

namespace kavelune::quick {
namespace {

constexpr std::string_view kLogUserFile = "kavelune::quick";

constexpr std::string_view kHeader =
    "# KaveluneInput 快捷输入 · 用户设置\n"
    "#\n"
    "# 本文件只记录**你的改动**（调序 / 停用 / 自定义条目），不含出厂格式表本身。\n"
    "# 因此升级到新版本后，出厂新增的写法照样会出现——导出完整表就没有这个好处了。\n"
    "#\n"
    "# 格式模板与出厂顺序在 system.quick.toml，与本文件各管一段，互不覆盖。\n"
    "# 可在设置页「词库管理 → 快捷输入」里导入本文件，也可手工编辑后再导入。\n";

// A record's member by key (table form) or by place (array form); null when absent.
Result<const toml::node*> field(const toml::node& record, std::string_view record_name, std::string_view key,
                                size_t index) {
  if (const toml::table* t = record.as_table()) return t->get(key);
  if (const toml::array* a = record.as_array()) return index < a->size() ? a->get(index) : nullptr;
  return fail("{}: 应为表或数组", record_name);
}

Result<std::string> string_field(const toml::node& record, std::string_view record_name, std::string_view key,
                                 size_t index) {
  auto node = field(record, record_name, key, index);
  if (!node) return fail(node.error());
  if (*node == nullptr) return std::string();
  if (const auto* s = (*node)->as_string()) return s->get();
  return fail("{}.{}: 应为字符串", record_name, key);
}

Result<const toml::array*> array_field(const toml::node& record, std::string_view record_name, std::string_view key,
                                       size_t index) {
  auto node = field(record, record_name, key, index);
  if (!node) return fail(node.error());
  if (*node == nullptr) return nullptr;
  if (const auto* a = (*node)->as_array()) return a;
  return fail("{}.{}: 应为数组", record_name, key);
}

bool is_blank(std::string_view text) {
  for (char32_t c : decode_utf8(text)) {
    if (!is_unicode_space(c)) return false;
  }
  return true;
}

struct RawFormat {
  std::string id, kind, text;
  int32_t position = 0;
};

Result<RawFormat> read_format(const toml::node& node) {
  RawFormat raw;
  auto id = string_field(node, "RawFormat", "id", 0);
  if (!id) return fail(id.error());
  auto kind = string_field(node, "RawFormat", "kind", 1);
  if (!kind) return fail(kind.error());
  auto text = string_field(node, "RawFormat", "text", 2);
  if (!text) return fail(text.error());
  auto position = field(node, "RawFormat", "position", 3);
  if (!position) return fail(position.error());
  if (*position != nullptr) {
    const auto* v = (*position)->as_integer();
    if (v == nullptr || v->get() < std::numeric_limits<int32_t>::min() ||
        v->get() > std::numeric_limits<int32_t>::max()) {
      return fail("RawFormat.position: 应为 32 位整数");
    }
    raw.position = static_cast<int32_t>(v->get());
  }
  raw.id = std::move(*id);
  raw.kind = std::move(*kind);
  raw.text = std::move(*text);
  return raw;
}

struct RawAdjust {
  std::string kind;
  std::vector<std::pair<std::string, uint64_t>> moves;
  std::vector<std::string> disabled;
};

Result<RawAdjust> read_adjust(const toml::node& node) {
  RawAdjust raw;
  auto kind = string_field(node, "RawAdjust", "kind", 0);
  if (!kind) return fail(kind.error());
  raw.kind = std::move(*kind);
  auto moved = array_field(node, "RawAdjust", "moved", 1);
  if (!moved) return fail(moved.error());
  if (*moved != nullptr) {
    for (const toml::node& m : **moved) {
      auto id = string_field(m, "RawMove", "id", 0);
      if (!id) return fail(id.error());
      auto position = field(m, "RawMove", "position", 1);
      if (!position) return fail(position.error());
      uint64_t at = 0;
      if (*position != nullptr) {
        const auto* v = (*position)->as_integer();
        if (v == nullptr || v->get() < 0) return fail("RawMove.position: 应为非负整数");
        at = static_cast<uint64_t>(v->get());
      }
      raw.moves.emplace_back(std::move(*id), at);
    }
  }
  auto disabled = array_field(node, "RawAdjust", "disabled", 2);
  if (!disabled) return fail(disabled.error());
  if (*disabled != nullptr) {
    for (const toml::node& d : **disabled) {
      const auto* s = d.as_string();
      if (s == nullptr) return fail("RawAdjust.disabled: 应为字符串数组");
      raw.disabled.push_back(s->get());
    }
  }
  return raw;
}

}  // namespace

Result<QuickUserFile> parse_quick_user_file(std::string_view text) {
  toml::table doc;
  try {
    doc = parse_toml_document(text);
  } catch (const toml::parse_error& e) {
    return fail("{} (line {}, column {})", e.description(), e.source().begin.line, e.source().begin.column);
  }
  std::vector<RawFormat> formats;
  std::vector<RawAdjust> adjusts;
  if (const toml::node* node = doc.get("formats")) {
    const toml::array* list = node->as_array();
    if (list == nullptr) return fail("RawFile.formats: 应为数组");
    for (const toml::node& entry : *list) {
      auto raw = read_format(entry);
      if (!raw) return fail(raw.error());
      formats.push_back(std::move(*raw));
    }
  }
  if (const toml::node* node = doc.get("adjust")) {
    const toml::array* list = node->as_array();
    if (list == nullptr) return fail("RawFile.adjust: 应为数组");
    for (const toml::node& entry : *list) {
      auto raw = read_adjust(entry);
      if (!raw) return fail(raw.error());
      adjusts.push_back(std::move(*raw));
    }
  }

  QuickUserFile out;
  for (RawFormat& f : formats) {
    if (is_blank(f.id)) {
      out.warnings.emplace_back("有一条自定义条目缺 id");
      continue;
    }
    const auto kind = quick_kind_from_name(f.kind);
    if (!kind) {
      out.warnings.push_back(fmt::format("条目 {}：未知类别 {}", f.id, f.kind));
      continue;
    }
    if (auto ok = validate_template(*kind, f.text); !ok) {
      out.warnings.push_back(fmt::format("条目 {}：{}", f.id, ok.error().message));
      continue;
    }
    out.custom.push_back({std::move(f.id), std::move(f.text), f.position, *kind});
  }
  for (RawAdjust& a : adjusts) {
    const auto kind = quick_kind_from_name(a.kind);
    if (!kind) {
      out.warnings.push_back(fmt::format("调整段：未知类别 {}", a.kind));
      continue;
    }
    auto it = std::find_if(out.adjust.begin(), out.adjust.end(), [&](const QuickUserAdjust& x) { return x.kind == *kind; });
    if (it == out.adjust.end()) it = out.adjust.insert(out.adjust.end(), QuickUserAdjust{*kind, {}, {}});
    for (auto& [id, position] : a.moves) {
      if (is_blank(id)) {
        out.warnings.push_back(fmt::format("{} 类的一条移动规则缺 id", quick_kind_name(*kind)));
        continue;
      }
      it->moves.emplace_back(std::move(id), position);
    }
    for (std::string& id : a.disabled) {
      if (!is_blank(id)) it->disabled.push_back(std::move(id));
    }
  }
  return out;
}

std::string toml_quote(std::string_view value) {
  const bool literal = std::none_of(value.begin(), value.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '\'' || (u < 0x20 && c != '\t') || u == 0x7f;
  });
  if (literal) return fmt::format("'{}'", value);
  return config::toml_basic_string(value, config::TomlTab::raw);
}

std::string render_quick_user_file(const std::vector<std::pair<std::string, store::QuickFormatRecord>>& records) {
  std::string out(kHeader);
  bool section = false;
  for (const auto& [kind, record] : records) {
    if (!quick_kind_from_name(kind)) {
      log::warn(kLogUserFile, "快捷输入导出: 跳过未知类别 {}（可能来自更高版本）", kind);
      continue;
    }
    if (record.moved.empty() && record.disabled.empty()) continue;
    if (!section) {
      out += "\n# 调序与停用（position 是该类候选内的 0-based 下标）\n";
      section = true;
    }
    out += "\n[[adjust]]\n";
    out += "kind = " + toml_quote(kind) + "\n";
    if (!record.moved.empty()) {
      out += "moved = [";
      for (size_t i = 0; i < record.moved.size(); ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("{{ id = {}, position = {} }}", toml_quote(record.moved[i].id), record.moved[i].position);
      }
      out += "]\n";
    }
    if (!record.disabled.empty()) {
      out += "disabled = [";
      for (size_t i = 0; i < record.disabled.size(); ++i) {
        if (i > 0) out += ", ";
        out += toml_quote(record.disabled[i]);
      }
      out += "]\n";
    }
  }
  return out;
}

Result<QuickApplyCounts> apply_quick_user_file(store::Store& store, const QuickUserFile& file, bool replace) {
  if (replace) {
    for (QuickKind kind : kQuickKinds) {
      if (auto ok = store.reset_quick_format_kind(quick_kind_name(kind)); !ok) return fail(ok.error());
    }
  }
  QuickApplyCounts counts;
  for (const QuickUserAdjust& a : file.adjust) {
    const std::string_view kind = quick_kind_name(a.kind);
    for (auto move = a.moves.rbegin(); move != a.moves.rend(); ++move) {
      if (auto ok = store.move_quick_format(kind, move->first, move->second); !ok) return fail(ok.error());
      ++counts.moves;
    }
    for (const std::string& id : a.disabled) {
      if (auto ok = store.set_quick_format_disabled(kind, id, false); !ok) return fail(ok.error());
      ++counts.disabled;
    }
  }
  return counts;
}

}  // namespace kavelune::quick
