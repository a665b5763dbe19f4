#include "kavelune/store/strict_json_p.h"

#include <optional>
#include <string>
#include <vector>

namespace kavelune::store {
namespace {

using nlohmann::json;

// Builds the value itself so that it sees every key as it arrives.
class StrictSax : public nlohmann::json_sax<json> {
 public:
  explicit StrictSax(int lenient_depth) : lenient_depth_(lenient_depth) {}
  bool null() override { return add(json(nullptr)); }
  bool boolean(bool v) override { return add(json(v)); }
  bool number_integer(number_integer_t v) override { return add(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return add(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return add(json(v)); }
  bool string(string_t& v) override { return add(json(std::move(v))); }
  bool binary(binary_t& v) override { return add(json::binary(std::move(v))); }
  bool start_object(std::size_t) override { return open(json::object()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    if (static_cast<int>(stack_.size()) - 1 != lenient_depth_ && stack_.back()->contains(k)) {
      error_ = "duplicate field `" + k + "`";
      return false;
    }
    key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = e.what();
    return false;
  }

  json root;
  std::string error_;

 private:
  json* place(json value) {
    if (stack_.empty()) {
      root = std::move(value);
      return &root;
    }
    json& parent = *stack_.back();
    if (parent.is_object()) return &(parent[key_] = std::move(value));
    parent.push_back(std::move(value));
    return &parent.back();
  }
  bool add(json value) {
    place(std::move(value));
    return true;
  }
  bool open(json value) {
    stack_.push_back(place(std::move(value)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  int lenient_depth_;
  std::vector<json*> stack_;
  std::string key_;
};

}  // namespace

Result<nlohmann::json> parse_strict_json(std::string_view text, int lenient_depth) {
  StrictSax sax(lenient_depth);
  bool ok = false;
  try {
    ok = json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true, false);
  } catch (const std::exception& e) {
    return fail("{}", e.what());
  }
  if (!ok) return fail("{}", sax.error_.empty() ? std::string("invalid JSON") : sax.error_);
  return std::move(sax.root);
}

std::string_view json_kind(const nlohmann::json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer";
    case json::value_t::number_float: return "floating point";
    case json::value_t::string: return "string";
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

}  // namespace kavelune::store
