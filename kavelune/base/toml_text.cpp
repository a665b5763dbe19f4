/*
 * Renders toml++ nodes as text, either in TOML's own date and time notation or in the words an
 * error message uses for an unexpected value. found_text tests the node's kind and hands the value
 * to the matching helper, with datetime_text supplying the string for dates and times.
 */
#include "kavelune/base/toml_text.h"

#include <fmt/format.h>

#include "kavelune/base/found_text.h"
#include "kavelune/base/toml.h"

namespace kavelune {

bool is_toml_datetime(const toml::node& node) { return node.is_date() || node.is_time() || node.is_date_time(); }

std::string datetime_text(const toml::node& node) {
  auto date = [](const toml::date& d) { return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day); };
  auto time = [](const toml::time& t) {
    std::string out = fmt::format("{:02}:{:02}:{:02}", t.hour, t.minute, t.second);
    if (t.nanosecond != 0) {
      // Padding to nine digits keeps leading zeros: 1000 ns gives "000001000", cut to "000001".
      // The nonzero check guarantees that the loop stops before the string runs empty.
      std::string fraction = fmt::format("{:09}", t.nanosecond);
      while (fraction.back() == '0') fraction.pop_back();
      out += "." + fraction;
    }
    return out;
  };
  if (const auto* d = node.as_date()) return date(d->get());
  if (const auto* t = node.as_time()) return time(t->get());
  const auto* dt = node.as_date_time();
  if (!dt) return {};
  const toml::date_time& v = dt->get();
  std::string out = date(v.date) + "T" + time(v.time);
  if (v.offset) {
    const int minutes = v.offset->minutes;
    if (minutes == 0) return out + "Z";
    const int magnitude = minutes < 0 ? -minutes : minutes;
    out += fmt::format("{}{:02}:{:02}", minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  }
  return out;
}

std::string found_text(const toml::node& node, const FoundForm& form) {
  if (const auto* s = node.as_string()) return found_string(s->get(), form.strings);
  if (const auto* i = node.as_integer()) return found_integer(i->get());
  if (const auto* f = node.as_floating_point()) return found_float(f->get(), form.floats);
  if (const auto* b = node.as_boolean()) return found_boolean(b->get());
  // With datetime_as_string unset, a date or time falls through to the last return and is reported
  // as a map.
  if (is_toml_datetime(node) && form.datetime_as_string) return found_string(datetime_text(node), form.strings);
  if (node.is_array()) return std::string(kFoundSequence);
  return std::string(kFoundMap);
}

}  // namespace kavelune
