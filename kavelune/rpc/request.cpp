#include "kavelune/rpc/request.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "kavelune/base/found_text.h"
#include "kavelune/base/strict_json.h"
#include "kavelune/rpc/params.h"

namespace kavelune::rpc {
namespace {

using nlohmann::json;

constexpr int kMaxDepth = 128;

struct ReadError {
  std::string message;
  size_t offset;
};

// How the reader names a value it did not expect.
std::string unexpected(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return found_boolean(v.get<bool>());
    case json::value_t::number_integer: return found_integer(v.get<int64_t>());
    case json::value_t::number_unsigned: return found_integer(v.get<uint64_t>());
    case json::value_t::number_float: return found_float(v.get<double>(), FloatForm::general_lowercase_nan);
    case json::value_t::string: return found_string(echoed_text(v.get_ref<const std::string&>()), QuoteForm::bytes);
    case json::value_t::array: return std::string(kFoundSequence);
    case json::value_t::object: return std::string(kFoundMap);
    default: return "value";
  }
}

// A container is refused before its bracket is read, a scalar after it.
size_t refusal_offset(const json& v, size_t begin, size_t end) { return v.is_structured() ? begin : end; }

std::string invalid_type(const json& v, std::string_view expected) {
  return invalid_type_message(unexpected(v), expected);
}

std::optional<std::string> take_version(const json& v, int32_t& out) {
  if (v.is_number_integer() || v.is_number_unsigned()) {
    if (v.is_number_unsigned() ? v.get<uint64_t>() > static_cast<uint64_t>(INT32_MAX)
                               : (v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX)) {
      return fmt::format("invalid value: {}, expected i32", unexpected(v));
    }
    out = static_cast<int32_t>(v.get<int64_t>());
    return std::nullopt;
  }
  return invalid_type(v, "i32");
}

std::optional<std::string> take_id(const json& v, uint64_t& out) {
  if (v.is_number_unsigned()) {
    out = v.get<uint64_t>();
    return std::nullopt;
  }
  if (v.is_number_integer()) {
    if (v.get<int64_t>() < 0) return fmt::format("invalid value: {}, expected u64", unexpected(v));
    out = static_cast<uint64_t>(v.get<int64_t>());
    return std::nullopt;
  }
  return invalid_type(v, "u64");
}

std::optional<std::string> take_method(json& v, std::string& out) {
  if (!v.is_string()) return invalid_type(v, "a string");
  out = std::move(v.get_ref<std::string&>());
  return std::nullopt;
}

// One field by its place in the record: 0 version, 1 id, 2 method, 3 params (moved out: a
// request is held once, however large its params).
std::optional<std::string> take_field(int field, json& v, Request& r) {
  switch (field) {
    case 0: return take_version(v, r.version);
    case 1: return take_id(v, r.id);
    case 2: return take_method(v, r.method);
    default: r.params = std::move(v); return std::nullopt;
  }
}

int field_of(std::string_view key) {
  if (key == "version") return 0;
  if (key == "id") return 1;
  if (key == "method") return 2;
  if (key == "params") return 3;
  return -1;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

size_t skip_space(std::string_view text, size_t at) {
  while (at < text.size() && is_space(text[at])) ++at;
  return at;
}

std::expected<Request, ReadError> read_request(std::string_view body) {
  JsonPositions at;
  auto value = read_json_value(body, kMaxDepth, &at);
  if (!value) return std::unexpected(ReadError{value.error().message, value.error().offset});
  Request r;
  json& v = *value;
  if (v.is_object()) {
    bool seen[4] = {false, false, false, false};
    for (const JsonPositions::Member& m : at.root_members) {
      const int field = field_of(m.key);
      if (field < 0) continue;
      json& member = v.at(m.key);
      if (auto e = take_field(field, member, r)) {
        return std::unexpected(ReadError{*e, refusal_offset(member, m.value_begin, m.value_end)});
      }
      seen[field] = true;
    }
    for (int field = 0; field < 3; ++field) {
      if (!seen[field]) {
        static constexpr const char* kNames[] = {"version", "id", "method"};
        return std::unexpected(ReadError{fmt::format("missing field `{}`", kNames[field]), at.end});
      }
    }
  } else if (v.is_array()) {
    const size_t n = v.size();
    for (size_t i = 0; i < n && i < 4; ++i) {
      if (auto e = take_field(static_cast<int>(i), v[i], r)) {
        return std::unexpected(ReadError{*e, refusal_offset(v[i], at.root_elements[i].begin, at.root_elements[i].end)});
      }
    }
    if (n < 3) {
      return std::unexpected(ReadError{fmt::format("invalid length {}, expected struct Request with 4 elements", n), at.end});
    }
    if (n > 4) {
      // The reader stops after the record's four elements and finds more.
      size_t next = skip_space(body, at.root_elements[3].end);
      next = skip_space(body, next + 1);
      return std::unexpected(ReadError{"trailing characters", next + 1});
    }
  } else {
    return std::unexpected(ReadError{invalid_type(v, "struct Request"), at.end});
  }
  const size_t rest = skip_space(body, at.end);
  if (rest < body.size()) return std::unexpected(ReadError{"trailing characters", rest + 1});
  return r;
}

}  // namespace

Result<Request> parse_request(std::string_view body) {
  auto r = read_request(body);
  if (!r) {
    const LineColumn where = line_column(body, r.error().offset);
    return fail("{} at line {} column {}", r.error().message, where.line, where.column);
  }
  return std::move(*r);
}

std::string encode_request(uint64_t id, std::string_view method, const nlohmann::json& params) {
  // Members in this order, as the documented form has them (a json object would sort them).
  const auto compact = [](const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); };
  return fmt::format("{{\"version\":1,\"id\":{},\"method\":{},\"params\":{}}}", id, compact(json(std::string(method))),
                     compact(params));
}

Result<std::string> encode_response(uint64_t id, const Result<nlohmann::json>& outcome) {
  try {
    if (outcome) {
      // The value's text is the bulk of the answer: written once, the id put before it in place.
      std::string out = outcome->dump();
      out.insert(0, fmt::format("{{\"id\":{},\"result\":", id));
      out.push_back('}');
      return out;
    }
    return fmt::format("{{\"id\":{},\"error\":{}}}", id, json(outcome.error().message).dump());
  } catch (const std::exception& e) {
    return fail("{}", e.what());
  }
}

Result<Response> parse_response(std::string_view body, ResponseReading reading) {
  auto value = parse_strict_json(body);
  if (!value) return fail(value.error());
  if (!value->is_object()) return fail("invalid type: {}, expected struct Response", value->type_name());
  const auto id = value->find("id");
  if (id == value->end()) return fail("missing field `id`");
  if (!id->is_number_unsigned()) return fail("invalid type: {}, expected u64", id->dump());
  Response r;
  r.id = id->get<uint64_t>();
  if (const auto result = value->find("result"); result != value->end()) r.result = std::move(*result);
  if (const auto error = value->find("error"); error != value->end() && !error->is_null()) {
    if (!error->is_string()) return fail("invalid type: {}, expected a string", error->dump());
    r.error = error->get<std::string>();
  }
  if (reading == ResponseReading::lenient) {
    if (r.error) r.result.reset();
    else if (!r.result) r.result = nlohmann::json();
  } else if (r.result.has_value() == r.error.has_value()) {
    return fail("a response needs exactly one of result and error");
  }
  return r;
}

}  // namespace kavelune::rpc
