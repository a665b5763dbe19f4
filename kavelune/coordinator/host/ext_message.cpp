#include "kavelune/coordinator/host/ext_message.h"

#include <limits>
#include <string>

#include <nlohmann/json.hpp>

namespace kavelune::coordinator::host {

namespace {

using nlohmann::json;

Result<json> parse_body(std::span<const uint8_t> body) {
  try {
    return json::parse(body.begin(), body.end());
  } catch (const json::exception& e) {
    return fail("{}", e.what());
  }
}

std::optional<int32_t> int32_member(const json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto v = it->get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
    return static_cast<int32_t>(v);
  }
  const auto v = it->get<int64_t>();
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(v);
}

bool is_true(const json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

std::string text_member(const json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

view::Toast toast(std::string text, view::ToastKind kind) {
  return view::Toast{std::move(text), 2500, kind, view::ToastPosition::bottom_right};
}

}  // namespace

std::optional<std::pair<int32_t, int32_t>> parse_position_body(std::span<const uint8_t> body) {
  auto value = parse_body(body);
  if (!value || !value->is_object()) return std::nullopt;
  const auto x = int32_member(*value, "x");
  const auto y = int32_member(*value, "y");
  if (!x || !y) return std::nullopt;
  return std::pair{*x, *y};
}

Result<view::Toast> shot_result_toast(std::span<const uint8_t> body) {
  auto parsed = parse_body(body);
  if (!parsed) return std::unexpected(parsed.error());
  const json& v = *parsed;
  if (!v.is_object()) return toast("截图失败：无结果", view::ToastKind::error);
  const auto results = v.find("results");
  const bool has_list = results != v.end() && results->is_array();

  if (text_member(v, "mode") == "all") {
    uint64_t count = 0;
    if (has_list) {
      for (const json& entry : *results) count += entry.is_object() && is_true(entry, "ok");
    }
    if (const auto already = v.find("already"); already != v.end() && already->is_number_unsigned()) {
      const auto more = already->get<uint64_t>();
      count = more > std::numeric_limits<uint64_t>::max() - count ? std::numeric_limits<uint64_t>::max() : count + more;
    }
    if (count == 0) return toast("没有可见窗口可截图", view::ToastKind::info);
    std::string text = is_true(v, "already_clipboard") ? "已保存 " + std::to_string(count) + " 张截图（候选已复制到剪贴板）"
                                                       : "已保存 " + std::to_string(count) + " 张截图";
    return toast(text + "\n" + text_member(v, "dir"), view::ToastKind::success);
  }

  if (!has_list || results->empty()) return toast("截图失败：无结果", view::ToastKind::error);
  const json& first = results->front();
  if (!first.is_object()) return toast(std::string("状态提示气泡") + "未显示，无法截图", view::ToastKind::info);
  const std::string name = text_member(first, "target") == "tooltip" ? "悬停提示" : "状态提示气泡";
  if (is_true(first, "ok")) {
    std::string text = name + "已截图";
    if (is_true(first, "clipboard")) text += "（已复制到剪贴板）";
    return toast(text + "\n" + text_member(first, "path"), view::ToastKind::success);
  }
  const auto reason = first.find("reason");
  if (reason != first.end() && reason->is_string() && reason->get<std::string>() != "not_visible") {
    return toast("截图失败：" + reason->get<std::string>(), view::ToastKind::error);
  }
  return toast(name + "未显示，无法截图", view::ToastKind::info);
}

}  // namespace kavelune::coordinator::host
