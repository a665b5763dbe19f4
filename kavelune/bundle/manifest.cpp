/*
 * Carries a bundle's manifest between three forms, the Manifest struct, TOML text and compact
 * JSON, and builds or reads the archive around it. An entry's meta stays JSON text inside the
 * struct: writing parses it and spells it as TOML, while reading turns the TOML nodes back into
 * JSON and dumps them. BundleWriter keeps its zip and its list of contents in step, and finish
 * writes that list as the last entry, so every add has to come before it. Reading goes from the
 * path to the opened archive, then through the UTF-8 check to parse_manifest, and the first
 * failure ends it.
 */
#include "kavelune/bundle/manifest.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <utility>

#include "kavelune/base/toml.h"
#include "kavelune/base/toml_parse.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/toml_text.h"

namespace kavelune::bundle {
namespace {

using nlohmann::json;


// TOML allows only ASCII letters, digits, `_` and `-` in a bare key. `schema` stays as it is,
// while `a.b` must be quoted, because a bare dot would make a table `a` with a key `b`. The empty
// key is quoted as well.
std::string toml_key(std::string_view key) {
  const bool bare = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
  return bare ? std::string(key) : config::toml_basic_string(key);
}

// TOML has no null: a null inside a meta value is left out of tables and arrays.
std::string toml_value(const json& value) {
  switch (value.type()) {
    case json::value_t::string: return config::toml_basic_string(value.get_ref<const std::string&>());
    case json::value_t::boolean: return value.get<bool>() ? "true" : "false";
    case json::value_t::number_integer: return std::to_string(value.get<int64_t>());
    case json::value_t::number_unsigned: return std::to_string(value.get<uint64_t>());
    case json::value_t::number_float: return fmt::format("{}", value.get<double>());
    case json::value_t::array: {
      std::string out = "[";
      for (const json& item : value) {
        if (item.is_null()) continue;
        // The text is longer than its opening bracket only once an item has been written, so
        // skipped nulls leave no stray comma: [null, 1, 2] becomes `[1, 2]`.
        if (out.size() > 1) out += ", ";
        out += toml_value(item);
      }
      return out + "]";
    }
    case json::value_t::object: {
      std::string out = "{";
      for (const auto& [key, item] : value.items()) {
        if (item.is_null()) continue;
        if (out.size() > 1) out += ", ";
        out += toml_key(key) + " = " + toml_value(item);
      }
      return out + "}";
    }
    // Reached by a null or a discarded value. manifest_toml filters both before it calls, and the
    // two loops above skip nulls, so this only keeps the output valid TOML.
    default: return "\"\"";
  }
}

// Goes down the tree by node kind. A value without a JSON form becomes null and keeps its place in
// its table or array here; toml_value drops it if the meta is written out again.
json json_of(const toml::node& node) {
  if (const auto* t = node.as_table()) {
    json out = json::object();
    for (const auto& [key, item] : *t) out[std::string(key.str())] = json_of(item);
    return out;
  }
  if (const auto* a = node.as_array()) {
    json out = json::array();
    for (const auto& item : *a) out.push_back(json_of(item));
    return out;
  }
  if (const auto* s = node.as_string()) return s->get();
  if (const auto* i = node.as_integer()) return i->get();
  if (const auto* f = node.as_floating_point()) return f->get();
  if (const auto* b = node.as_boolean()) return b->get();
  return nullptr;  // dates and times have no JSON form
}

// A null node gives the same error as a node of another type, so callers test for presence first
// where they want to report a missing field.
Result<std::string> text_field(const toml::node* node, std::string_view key) {
  if (const auto* s = node ? node->as_string() : nullptr) return s->get();
  return fail("invalid type: `{}` must be a string", key);
}

// Reads an item written as a table or as a positional array. `["dict", "d", {schema = "x"}]` gives
// type `dict`, path `d` and the meta text `{"schema":"x"}`. Other keys of a table are ignored. The
// node pointers belong to the parsed document, and the entry takes copies.
Result<ContentEntry> content_entry(const toml::node& node) {
  ContentEntry entry;
  const toml::node* type = nullptr;
  const toml::node* path = nullptr;
  const toml::node* meta = nullptr;
  if (const auto* t = node.as_table()) {
    type = t->get("type");
    path = t->get("path");
    meta = t->get("meta");
  } else if (const auto* a = node.as_array()) {
    // The length is checked before any index is used, so elements 0 and 1 exist below and only the
    // third may be absent.
    if (a->size() < 2 || a->size() > 3) return fail("invalid length {}, expected 2 or 3 elements in a contents item", a->size());
    type = a->get(0);
    path = a->get(1);
    meta = a->size() == 3 ? a->get(2) : nullptr;
  } else {
    return fail("invalid type: a contents item must be a table or an array");
  }
  if (!type) return fail("missing field `type`");
  if (!path) return fail("missing field `path`");
  Result<std::string> t = text_field(type, "type");
  if (!t) return std::unexpected(t.error());
  Result<std::string> p = text_field(path, "path");
  if (!p) return std::unexpected(p.error());
  entry.type = std::move(*t);
  entry.path = std::move(*p);
  // A meta that is a date comes out as the text `null`, which is not empty; both writers below
  // treat it as no meta.
  if (meta) entry.meta = json_of(*meta).dump();
  return entry;
}

}  // namespace

// The words written to the file. parse_manifest compares against the same two spellings, so a
// change here has to be made there too.
std::string_view kind_name(ArchiveKind kind) { return kind == ArchiveKind::Scheme ? "scheme" : "backup"; }
std::string_view kind_display_name(ArchiveKind kind) { return kind == ArchiveKind::Scheme ? "Scheme" : "Backup"; }

// dump() in its default mode throws on text that is not valid UTF-8, so the scheme id has to be
// valid.
std::string scheme_meta(std::string_view scheme) { return json{{"schema", std::string(scheme)}}.dump(); }

std::string scheme_of_meta(std::string_view meta) {
  if (meta.empty()) return {};
  // With exceptions turned off, bad text gives a discarded value, which is not an object, so a
  // broken meta reads as no scheme.
  const json value = json::parse(meta, nullptr, false);
  if (!value.is_object()) return {};
  auto found = value.find("schema");
  if (found == value.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

// The order of lines matters: TOML gives every key after a header to that header's table, so the
// root keys must all stand before the first `[[contents]]`.
std::string manifest_toml(const Manifest& m) {
  std::string out;
  out += "format = " + config::toml_basic_string(m.format) + "\n";
  out += "kind = " + config::toml_basic_string(kind_name(m.kind)) + "\n";
  out += "spec_version = " + std::to_string(m.spec_version) + "\n";
  out += "app_version = " + config::toml_basic_string(m.app_version) + "\n";
  out += "platform = " + config::toml_basic_string(m.platform) + "\n";
  out += "created_at = " + config::toml_basic_string(m.created_at) + "\n";
  if (m.contents.empty()) out += "contents = []\n";
  for (const ContentEntry& e : m.contents) {
    out += "\n[[contents]]\n";
    out += "type = " + config::toml_basic_string(e.type) + "\n";
    out += "path = " + config::toml_basic_string(e.path) + "\n";
    if (e.meta.empty()) continue;
    const json meta = json::parse(e.meta, nullptr, false);
    // A meta that is null or cannot be parsed leaves the entry listed without one instead of
    // failing the whole manifest.
    if (meta.is_null() || meta.is_discarded()) continue;
    if (meta.is_object()) {
      // `[contents.meta]` attaches to the latest `[[contents]]` item and takes over the keys that
      // follow, so type and path have to be written before it. Objects nested deeper become inline
      // tables and need no header.
      out += "\n[contents.meta]\n";
      for (const auto& [key, item] : meta.items()) {
        if (!item.is_null()) out += toml_key(key) + " = " + toml_value(item) + "\n";
      }
    } else {
      // A meta that is no object, such as `[1, 2]`, is written as a plain key of the item, whose
      // table is still the open one.
      out += "meta = " + toml_value(meta) + "\n";
    }
  }
  return out;
}

// Checks run in a fixed order: TOML syntax, missing fields, field types, contents, and last the
// format and the version. A foreign or newer manifest therefore gets its own message only if
// everything before it reads in today's form. Unknown keys are ignored.
Result<Manifest> parse_manifest(std::string_view text) {
  toml::table root;
  try {
    root = parse_toml_document(text, "manifest.toml");
  } catch (const toml::parse_error& e) {
    return fail("{}", e.description());
  }
  // Also the order of reporting: with `kind` and `spec_version` both absent, the error names
  // `kind`.
  static constexpr std::array<std::string_view, 6> kRequired{"format", "kind", "spec_version",
                                                             "app_version", "platform", "created_at"};
  for (std::string_view key : kRequired) {
    if (!root.contains(key)) return fail("missing field `{}`", key);
  }
  Manifest m;
  m.contents.clear();
  Result<std::string> format = text_field(root.get("format"), "format");
  if (!format) return std::unexpected(format.error());
  Result<std::string> kind = text_field(root.get("kind"), "kind");
  if (!kind) return std::unexpected(kind.error());
  if (*kind == "scheme") {
    m.kind = ArchiveKind::Scheme;
  } else if (*kind == "backup") {
    m.kind = ArchiveKind::Backup;
  } else {
    return fail("unknown variant `{}`, expected `scheme` or `backup`", *kind);
  }
  const auto* version = root.get("spec_version")->as_integer();
  // TOML integers are signed 64-bit, so both bounds are tested before the cast; 4294967296 would
  // otherwise wrap to 0 and pass as an old version.
  if (!version || version->get() < 0 || version->get() > UINT32_MAX) {
    return fail("invalid type: `spec_version` must be an unsigned 32-bit integer");
  }
  m.spec_version = static_cast<uint32_t>(version->get());
  // Only the type is checked for these three; created_at may be any text, even an empty one.
  for (auto [key, field] : {std::pair{"app_version", &m.app_version}, std::pair{"platform", &m.platform},
                            std::pair{"created_at", &m.created_at}}) {
    Result<std::string> value = text_field(root.get(key), key);
    if (!value) return std::unexpected(value.error());
    *field = std::move(*value);
  }
  // The list may be left out, which reads the same as `contents = []`.
  if (const toml::node* contents = root.get("contents")) {
    const auto* items = contents->as_array();
    if (!items) return fail("invalid type: `contents` must be an array");
    for (const toml::node& item : *items) {
      Result<ContentEntry> entry = content_entry(item);
      if (!entry) return std::unexpected(entry.error());
      m.contents.push_back(std::move(*entry));
    }
  }
  m.format = std::move(*format);
  if (m.format != kBundleFormat) return fail("非 KaveluneInput 归档(format={})", m.format);
  // Older versions are accepted: with a supported version of 1, both 0 and 1 read and 2 is
  // refused.
  if (m.spec_version > kSpecVersion) {
    return fail("归档版本过高(spec_version={},当前支持 {}),请升级 KaveluneInput", m.spec_version, kSpecVersion);
  }
  return m;
}

std::string manifest_json(const Manifest& m) {
  json contents = json::array();
  for (const ContentEntry& e : m.contents) {
    json item{{"path", e.path}, {"type", e.type}};
    if (!e.meta.empty()) {
      json meta = json::parse(e.meta, nullptr, false);
      if (!meta.is_null() && !meta.is_discarded()) item["meta"] = std::move(meta);
    }
    contents.push_back(std::move(item));
  }
  const json out{{"app_version", m.app_version}, {"contents", std::move(contents)},
                 {"created_at", m.created_at},   {"format", m.format},
                 {"kind", kind_name(m.kind)},    {"platform", m.platform},
                 {"spec_version", m.spec_version}};
  // Invalid UTF-8 is written as the replacement character, where the default handler would throw.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

Result<Manifest> read_bundle_manifest(ArchiveReader& archive) {
  if (!archive.contains(kManifestEntry)) return std::unexpected(archive_missing_error(kManifestEntry));
  Result<std::string> text = archive.read(kManifestEntry);
  if (!text) {
    // Told apart by its text, so this must match the reader's wording exactly. Any other failure,
    // an encrypted entry for example, is reported as a missing manifest.
    if (text.error().message == "Invalid checksum") return std::unexpected(text.error());
    return std::unexpected(archive_missing_error(kManifestEntry));
  }
  if (!is_valid_utf8(*text)) return fail("stream did not contain valid UTF-8");
  return parse_manifest(*text);
}

Result<Manifest> read_bundle_manifest(const std::filesystem::path& path) {
  Result<ArchiveReader> archive = ArchiveReader::open(path);
  if (!archive) return std::unexpected(archive.error());
  return read_bundle_manifest(*archive);
}

BundleWriter::BundleWriter(std::filesystem::path output, ZipWriter zip, Manifest manifest)
    : output_(std::move(output)), zip_(std::move(zip)), manifest_(std::move(manifest)) {}

// The output path is only kept here, so a path that cannot be written shows up in finish. Kind and
// versions stay at the Manifest defaults.
Result<BundleWriter> BundleWriter::open(std::filesystem::path output, std::string created_at) {
  Result<ZipWriter> zip = ZipWriter::create();
  if (!zip) return std::unexpected(zip.error());
  Manifest manifest;
  manifest.created_at = std::move(created_at);
  return BundleWriter(std::move(output), std::move(*zip), std::move(manifest));
}

// The manifest's name is reserved, since finish adds that entry itself and would otherwise fail as
// a duplicate after all the work. The zip comes first and the list second, so the manifest never
// names an entry the zip refused.
Result<void> BundleWriter::add_entry(std::string_view path, std::string bytes, std::string_view type, std::string meta) {
  if (path == kManifestEntry) return fail("Duplicate filename: {}", path);
  if (Result<void> added = zip_.add(path, std::move(bytes), dos_time_now()); !added) return added;
  manifest_.contents.push_back(ContentEntry{std::string(type), std::string(path), std::move(meta)});
  return {};
}

// The last call on a writer: the manifest is fixed at this point. If adding it fails, the function
// returns before the output path is touched.
Result<void> BundleWriter::finish() {
  if (Result<void> added = zip_.add(kManifestEntry, manifest_toml(manifest_), dos_time_now()); !added) return added;
  return zip_.finish_to(output_);
}

}  // namespace kavelune::bundle
