#include "kavelune/ui/draw/svg_reading.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kavelune::ui::draw {
namespace {

// What one step of the parser costs, in the units of `SvgReading::work`: measured on documents
// made of nothing but each construct (svg_work_bench, -O2).
constexpr double kPerByte = 40;           // the tags of elements it reads: attributes, numbers
constexpr double kPerPassedByte = 8;      // text it only passes: between tags, comments, other elements
constexpr double kPerStopShift = 0.5;     // a stop moved aside while another is sorted in
constexpr double kPerLookup = 6;          // one gradient's id compared in a look-up
constexpr double kPerClassCompare = 7;    // one CSS class's name compared for a class reference
constexpr double kPerScannedByte = 0.25;  // the style text measured (strlen) or copied

bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool is_shape(std::string_view name) {
  return name == "path" || name == "rect" || name == "circle" || name == "ellipse" || name == "line" ||
         name == "polyline" || name == "polygon";
}

// The elements whose attributes the parser reads (values parsed, numbers and path data read);
// of every other element it only splits the attributes, as it passes comments and text.
bool attributes_read(std::string_view name) {
  return is_shape(name) || name == "svg" || name == "g" || name == "defs" || name == "style" ||
         name == "linearGradient" || name == "radialGradient" || name == "stop";
}

struct Tag {
  std::string_view name;
  bool start = false, end = false;
  std::vector<std::pair<std::string_view, std::string_view>> attributes;
};

// The parser's reading of the text between "<" and ">", step by step: a tag that begins with
// "?" or "!" (a declaration, a comment) is none.
std::optional<Tag> read_tag(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && xml_space(s[i])) ++i;
  Tag tag;
  if (i < s.size() && s[i] == '/') {
    tag.end = true;
    ++i;
  } else {
    tag.start = true;
  }
  if (i == s.size() || s[i] == '?' || s[i] == '!') return std::nullopt;
  const size_t name = i;
  while (i < s.size() && !xml_space(s[i])) ++i;
  tag.name = s.substr(name, i - name);
  if (i < s.size()) ++i;
  // 256 slots, three kept back: at most 126 attributes.
  while (!tag.end && tag.attributes.size() < 126) {
    while (i < s.size() && xml_space(s[i])) ++i;
    if (i == s.size()) break;
    if (s[i] == '/') {
      tag.end = true;
      break;
    }
    const size_t key = i;
    while (i < s.size() && !xml_space(s[i]) && s[i] != '=') ++i;
    const std::string_view key_text = s.substr(key, i - key);
    if (i < s.size()) ++i;
    while (i < s.size() && s[i] != '"' && s[i] != '\'') ++i;
    if (i == s.size()) break;
    const char quote = s[i++];
    const size_t value = i;
    while (i < s.size() && s[i] != quote) ++i;
    tag.attributes.emplace_back(key_text, s.substr(value, i - value));
    if (i < s.size()) ++i;
  }
  return tag;
}

// Whether a rule holds a declaration named "class", as the parser splits one: at ";", the name
// up to ":" with the blanks (and colons) around it trimmed.
bool names_a_class(std::string_view rule) {
  for (size_t at = 0; at <= rule.size();) {
    const size_t end = std::min(rule.find(';', at), rule.size());
    std::string_view item = rule.substr(at, end - at);
    item = item.substr(0, item.find(':'));
    while (!item.empty() && xml_space(item.front())) item.remove_prefix(1);
    while (!item.empty() && xml_space(item.back())) item.remove_suffix(1);
    if (item == "class") return true;
    at = end + 1;
  }
  return false;
}

struct Gradient {
  std::string_view id, ref;
  uint64_t stops = 0;
};

struct Reader {
  SvgReading out;
  bool defs = false, style = false;
  std::vector<Gradient> gradients;
  uint64_t shapes = 0;
  // CSS classes by name (without the dot): the bytes of their rules, summed over repeats.
  std::unordered_map<std::string_view, uint64_t> rule_bytes;
  uint64_t classes = 0, all_rule_bytes = 0;
  std::vector<std::string_view> class_uses;
  uint64_t style_class_uses = 0;  // "class:" inside a style attribute: taken to match every rule

  void refuse(std::string why) {
    if (!out.unreadable) out.unreadable = std::move(why);
  }

  // The parser's three states over the content of a <style> element: a selector that begins
  // with "." names a class, the text between "{" and "}" becomes the rule of every class named
  // since the last rule. Each name and each rule is copied after measuring the rest of the text.
  void read_css(std::string_view css) {
    int state = 0;
    size_t start = 0;
    std::vector<std::string_view> pending;
    for (size_t i = 0; i < css.size(); ++i) {
      const char c = css[i];
      if (state == 2) {
        if (c == '{') {
          start = i + 1;
        } else if (c == '}') {
          const std::string_view rule = css.substr(start, i - start);
          // A rule that names a class sends the parser into that class's rules with no bound on
          // the depth: one that names its own class recurses until the stack runs out.
          if (names_a_class(rule) && !pending.empty()) refuse("CSS 规则里引用了类（解析会无限递归）");
          for (const std::string_view name : pending) {
            rule_bytes[name] += rule.size();
            all_rule_bytes += rule.size();
            out.work += kPerScannedByte * double(css.size() - start);
            out.memory += double(rule.size()) + 32;
          }
          pending.clear();
          state = 0;
        }
      } else if (xml_space(c) || c == '{' || c == ',') {
        if (state == 1) {
          if (css[start] == '.') {
            pending.push_back(css.substr(start + 1, i - start - 1));
            ++classes;
            out.work += kPerScannedByte * double(css.size() - start);
            out.memory += double(i - start) + 32;
          }
          start = i + 1;
          state = c == ',' ? 0 : 2;
        }
      } else if (state == 0) {
        start = i;
        state = 1;
      }
    }
    // The parser keeps such a class without a rule and reads it through a null pointer when an
    // element names the class.
    if (!pending.empty()) refuse("CSS 类的规则没有结束");
  }

  void read_element(const Tag& tag) {
    for (const auto& [key, value] : tag.attributes) {
      if (key == "class") class_uses.push_back(value);
      if (key == "style") {
        for (size_t at = value.find("class"); at != std::string_view::npos; at = value.find("class", at + 1)) {
          ++style_class_uses;
        }
      }
    }
    if (tag.start) {
      const std::string_view name = tag.name;
      if (name == "linearGradient" || name == "radialGradient") {
        Gradient g;
        for (const auto& [key, value] : tag.attributes) {
          if (key == "id") g.id = value.substr(0, 63);
          if (key == "xlink:href" && !value.empty()) g.ref = value.substr(1, 62);
        }
        gradients.push_back(g);
      } else if (name == "stop") {
        // A stop joins the gradient begun last, wherever it stands.
        if (!gradients.empty()) {
          const uint64_t n = gradients.back().stops++;
          out.work += kPerStopShift * double(n);
          out.memory += 8;
        }
      } else if (name == "style") {
        style = true;
      } else if (!defs) {
        if (is_shape(name)) ++shapes;
        if (name == "defs") defs = true;
      }
    }
    if (tag.end) {
      if (tag.name == "defs") defs = false;
      if (tag.name == "style") style = false;
    }
  }

  // Every class reference compares every class and reads the rules of those it names; a
  // gradient reference walks the gradients for each link of its chain, then copies the stops.
  void finish(bool urls) {
    for (const std::string_view use : class_uses) {
      const auto it = rule_bytes.find(use);
      out.work += kPerClassCompare * double(classes) + kPerByte * double(it == rule_bytes.end() ? 0 : it->second);
    }
    out.work += double(style_class_uses) * (kPerClassCompare * double(classes) + kPerByte * double(all_rule_bytes));

    out.gradients = gradients.size();
    std::unordered_map<std::string_view, size_t> latest;  // the look-up finds the one read last
    for (size_t i = 0; i < gradients.size(); ++i) {
      out.most_stops = std::max(out.most_stops, gradients[i].stops);
      if (!gradients[i].id.empty()) latest[gradients[i].id] = i;
    }
    if (!urls || gradients.empty()) return;
    uint64_t longest = 1;
    for (size_t i = 0; i < gradients.size(); ++i) {
      uint64_t hops = 1;
      for (size_t at = i; gradients[at].stops == 0 && hops <= 33;) {
        const auto next = latest.find(gradients[at].ref);
        if (next == latest.end() || next->second == at) break;
        at = next->second;
        ++hops;
      }
      longest = std::max(longest, hops);
    }
    // A fill and a stroke each.
    const double uses = 2 * double(shapes);
    out.work += uses * (kPerLookup * double(gradients.size()) * double(longest) + double(out.most_stops));
    out.memory += uses * (8 * double(out.most_stops) + 64);
  }
};

}  // namespace

SvgReading svg_reading(std::string_view document, double enough) {
  document = document.substr(0, document.find('\0'));
  Reader r;
  // Every byte is passed once; those of the tags the parser reads cost more on top.
  r.out.work = kPerPassedByte * double(document.size());
  bool in_tag = false;
  size_t mark = 0;
  for (size_t i = 0; i < document.size() && !(r.out.work > enough); ++i) {
    if (!in_tag && document[i] == '<') {
      if (r.style) r.read_css(document.substr(mark, i - mark));
      mark = i + 1;
      in_tag = true;
    } else if (in_tag && document[i] == '>') {
      if (auto tag = read_tag(document.substr(mark, i - mark))) {
        if (tag->start && attributes_read(tag->name)) r.out.work += (kPerByte - kPerPassedByte) * double(i - mark);
        r.read_element(*tag);
      }
      mark = i + 1;
      in_tag = false;
    }
  }
  if (!(r.out.work > enough)) r.finish(document.find("url(") != std::string_view::npos);
  return std::move(r.out);
}

}  // namespace kavelune::ui::draw
