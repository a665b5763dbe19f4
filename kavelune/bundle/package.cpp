/*
 * Packs a scheme with the files it refers to into a zip, and previews or imports such a package.
 * Exporting starts at one scheme file, follows its dictionaries, engine files and mixed schemes
 * through Collector, then writes package.toml and each file found. Check, preview and import share
 * package_names, so all three refuse the same archives for their names. Import reads every entry
 * into memory, takes the override locks, stages all files and only then moves them into place; a
 * failure at any step returns through the cleanup of Staging.
 */
#include "kavelune/bundle/package.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "kavelune/base/file.h"
#include "kavelune/base/move_file.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/toml_parse.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bundle/archive.h"
#include "kavelune/bundle/entry_path.h"
#include "kavelune/bundle/manifest.h"
#include "kavelune/bundle/staging.h"
#include "kavelune/bundle/zip_writer.h"
#include "kavelune/config/toml_text.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/scheme/override_lock.h"
#include "kavelune/scheme/schema_read.h"

namespace kavelune::bundle {
namespace {

using nlohmann::json;

// Three layouts: `[]` for none, one line for a single item, and one indented line per item from
// two on. TOML allows the comma after the last item of an array.
std::string list_value(const std::vector<std::string>& items) {
  if (items.empty()) return "[]";
  if (items.size() == 1) return "[" + config::toml_basic_string(items[0]) + "]";
  std::string out = "[\n";
  for (const std::string& item : items) out += "    " + config::toml_basic_string(item) + ",\n";
  return out + "]";
}

// One section of package.toml by the document rules: a table or inline table by key, a
// positional array in declaration order, a date-time as all defaults.
template <size_t N>
Result<void> read_section(const toml::node* node, std::string_view name, const std::array<std::string_view, N>& keys,
                          const std::function<Result<void>(size_t, const toml::node&)>& set) {
  // An absent section is no error; its fields keep their defaults.
  if (!node) return {};
  // Only the listed keys are looked up, so unknown ones pass unnoticed, and errors come in the
  // order of `keys`.
  if (const auto* table = node->as_table()) {
    for (size_t i = 0; i < N; ++i) {
      if (const toml::node* value = table->get(keys[i])) {
        if (Result<void> r = set(i, *value); !r) return r;
      }
    }
    return {};
  }
  if (const auto* array = node->as_array()) {
    // A shorter array is fine and leaves the remaining fields at their defaults: `refs = [["a"]]`
    // sets the system list and leaves the missing list empty. Only a longer one is refused.
    if (array->size() > N) return fail("invalid length {}, expected struct {} with {} elements", array->size(), name, N);
    for (size_t i = 0; i < array->size(); ++i) {
      if (Result<void> r = set(i, *array->get(i)); !r) return r;
    }
    return {};
  }
  if (node->is_date_time() || node->is_date() || node->is_time()) return {};
  return fail("invalid type: expected struct {}", name);
}

Result<void> set_text(std::string& out, const toml::node& node, std::string_view key) {
  const auto* s = node.as_string();
  if (!s) return fail("invalid type for `{}`: expected a string", key);
  out = s->get();
  return {};
}

// On a wrong item the list stays partly filled. parse_package_meta then returns the error and
// drops the whole value.
Result<void> set_list(std::vector<std::string>& out, const toml::node& node, std::string_view key) {
  const auto* a = node.as_array();
  if (!a) return fail("invalid type for `{}`: expected a sequence", key);
  out.clear();
  for (const toml::node& item : *a) {
    const auto* s = item.as_string();
    if (!s) return fail("invalid type in `{}`: expected a string", key);
    out.push_back(s->get());
  }
  return {};
}

// status() follows links, so a link to a file counts. Whatever exists and is no folder is a file
// here, and a failed lookup counts as absent.
bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

// State of one walk. step handles a scheme, dependent handles a file a scheme names, and add_file
// is the only way into out.files. `visited` holds scheme ids and `names` the archive names already
// taken. The folders are held by reference and must outlive the walk.
struct Collector {
  const std::filesystem::path& user_dir;
  const std::optional<std::filesystem::path>& system_dir;
  bool include_system;
  SchemaFiles out;
  std::set<std::string, std::less<>> visited;
  std::set<std::string, std::less<>> names;

  // The name is checked here with the same check_entry_path that package_names applies on import,
  // so an export fails early instead of producing a package that check would refuse.
  Result<void> add_file(std::string name, std::filesystem::path path) {
    if (Result<void> bounded = check_entry_bounds(name); !bounded) return bounded;
    if (Result<std::string> checked = check_entry_path(name, ""); !checked) {
      return fail("方案引用的文件不在方案文件夹内: {}", name);
    }
    // Two schemes may share a dictionary; the first path found for a name is kept, and the file is
    // packed once.
    if (names.insert(name).second) out.files.push_back({std::move(name), std::move(path)});
    return {};
  }

  // Files named by a scheme are optional: one found nowhere is noted in `missing` and the walk
  // goes on.
  Result<void> dependent(const std::string& name) {
    SchemaFileLocation found = resolve_schema_file(name, user_dir, system_dir);
    std::string stored = name;
    if (found.where == SchemaFileWhere::NotFound) {
      std::string_view base;
      // The longer ending is tested first, since `x.dict.yaml` also ends in `.yaml` and would
      // otherwise lead to `x.dict.qdat`. Both `x.dict.yaml` and `x.yaml` fall back to `x.qdat`.
      if (name.ends_with(".dict.yaml")) {
        base = std::string_view(name).substr(0, name.size() - 10);
      } else if (name.ends_with(".yaml")) {
        base = std::string_view(name).substr(0, name.size() - 5);
      }
      if (!base.empty() || name.ends_with(".yaml")) {
        std::string alternative = std::string(base) + ".qdat";
        SchemaFileLocation compiled = resolve_schema_file(alternative, user_dir, system_dir);
        if (compiled.where != SchemaFileWhere::NotFound) {
          // The compiled file is stored under its own name. If it is not found either, `missing`
          // still gets the name the scheme asked for.
          found = std::move(compiled);
          stored = std::move(alternative);
        }
      }
    }
    switch (found.where) {
      case SchemaFileWhere::User: return add_file(std::move(stored), std::move(found.path));
      // Files of the system folder are packed only on request; otherwise just their names are
      // recorded.
      case SchemaFileWhere::System:
        if (include_system) return add_file(std::move(stored), std::move(found.path));
        out.system_refs.push_back(std::move(stored));
        return {};
      case SchemaFileWhere::NotFound: out.missing.push_back(name); return {};
    }
    return {};
  }

  Result<void> step(const std::string& id, bool root) {
    // Marked before anything is read, so two mixed schemes that name each other end the recursion,
    // and an id reached twice is handled and reported once.
    if (!visited.insert(id).second) return {};
    const std::string file = id + ".schema.toml";
    SchemaFileLocation found = resolve_schema_file(file, user_dir, system_dir);
    if (found.where == SchemaFileWhere::NotFound) {
      // Only the scheme asked for must exist; one it refers to is merely noted as missing.
      if (root) return fail("方案文件不存在: {}", file);
      out.missing.push_back(file);
      return {};
    }
    // The root is packed even from the system folder. A referred system scheme is recorded by name
    // and not opened, so its own dictionaries are not followed.
    if (found.where == SchemaFileWhere::System && !root && !include_system) {
      out.system_refs.push_back(file);
      return {};
    }
    out.schema_ids.push_back(id);
    if (Result<void> r = add_file(file, found.path); !r) return r;
    Result<std::string> text = read_file(found.path);
    if (!text) return std::unexpected(text.error());
    if (!is_valid_utf8(*text)) return fail("stream did not contain valid UTF-8");
    auto schema = scheme::schema_from_toml_text(*text);
    if (!schema) return fail("{}", schema.error().display());
    // Schemes reached through a mixed engine do not overwrite the version; the package carries the
    // root's.
    if (root) out.version = schema->schema.version;
    std::vector<std::string> deps;
    for (const auto& dict : schema->dictionaries) {
      if (!dict.path.empty()) deps.push_back(dict.path);
    }
    if (!schema->engine.chaizi.db_path.empty()) deps.push_back(schema->engine.chaizi.db_path);
    if (!schema->engine.chaizi.font_path.empty()) deps.push_back(schema->engine.chaizi.font_path);
    if (!schema->engine.pinyin.shuangpin.layout.empty()) {
      // A layout is given by its bare name, so `abc` stands for the file `shuangpin/abc.toml`.
      deps.push_back(fmt::format("shuangpin/{}.toml", schema->engine.pinyin.shuangpin.layout));
    }
    for (const std::string& name : deps) {
      if (Result<void> r = dependent(name); !r) return r;
    }
    // Both go through step and not dependent, because a scheme brings its own dictionaries and
    // possibly further schemes along.
    const std::string primary = schema->engine.mixed.primary_schema;
    const std::string secondary = schema->engine.mixed.secondary_schema;
    if (!primary.empty()) {
      if (Result<void> r = step(primary, false); !r) return r;
    }
    if (!secondary.empty()) {
      if (Result<void> r = step(secondary, false); !r) return r;
    }
    return {};
  }
};

// Invalid UTF-8 in a name becomes the replacement character instead of an exception.
std::string dump_package_json(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// nlohmann makes an object of a braced list only when each member is a pair led by a string; a
// member of another shape would turn that level into an array.
json meta_json(const PackageMeta& m) {
  return json{{"package", {{"app_version", m.package.app_version}, {"created_at", m.package.created_at}, {"platform", m.package.platform}}},
              {"refs", {{"missing", m.refs.missing}, {"system", m.refs.system}}},
              {"schema", {{"id", m.schema.id}, {"version", m.schema.version}}}};
}

// Only a name without a folder part counts, so `sub/x.schema.toml` is an ordinary file and yields
// no scheme id.
bool is_root_scheme_file(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.ends_with(".schema.toml");
}

}  // namespace

// The keys here must match the arrays in parse_package_meta, or a value silently falls back to its
// default on reading.
std::string package_meta_toml(const PackageMeta& m) {
  std::string out = "[package]\n";
  out += "app_version = " + config::toml_basic_string(m.package.app_version) + "\n";
  out += "platform = " + config::toml_basic_string(m.package.platform) + "\n";
  out += "created_at = " + config::toml_basic_string(m.package.created_at) + "\n";
  out += "\n[schema]\n";
  out += "id = " + config::toml_basic_string(m.schema.id) + "\n";
  out += "version = " + config::toml_basic_string(m.schema.version) + "\n";
  out += "\n[refs]\n";
  out += "system = " + list_value(m.refs.system) + "\n";
  out += "missing = " + list_value(m.refs.missing) + "\n";
  return out;
}

Result<PackageMeta> parse_package_meta(std::string_view bytes) {
  // Text that is not valid UTF-8 is converted first and not refused, unlike in the bundle
  // manifest.
  const std::string text = is_valid_utf8(bytes) ? std::string(bytes) : encode_utf8(decode_utf8(bytes));
  toml::table root;
  try {
    root = parse_toml_document(text, "package.toml");
  } catch (const toml::parse_error& e) {
    return fail("{}", e.description());
  }
  PackageMeta m;
  // The position in each array picks the target in the matching `fields` array below and is also
  // the order of the positional form, so both have to change together.
  static constexpr std::array<std::string_view, 3> kPackage{"app_version", "platform", "created_at"};
  static constexpr std::array<std::string_view, 2> kSchema{"id", "version"};
  static constexpr std::array<std::string_view, 2> kRefs{"system", "missing"};
  if (Result<void> r = read_section(root.get("package"), "PackageInfo", kPackage, [&](size_t i, const toml::node& v) {
        std::string* fields[] = {&m.package.app_version, &m.package.platform, &m.package.created_at};
        return set_text(*fields[i], v, kPackage[i]);
      });
      !r) {
    return std::unexpected(r.error());
  }
  if (Result<void> r = read_section(root.get("schema"), "PackageSchemaInfo", kSchema, [&](size_t i, const toml::node& v) {
        std::string* fields[] = {&m.schema.id, &m.schema.version};
        return set_text(*fields[i], v, kSchema[i]);
      });
      !r) {
    return std::unexpected(r.error());
  }
  if (Result<void> r = read_section(root.get("refs"), "PackageRefs", kRefs, [&](size_t i, const toml::node& v) {
        std::vector<std::string>* fields[] = {&m.refs.system, &m.refs.missing};
        return set_list(*fields[i], v, kRefs[i]);
      });
      !r) {
    return std::unexpected(r.error());
  }
  return m;
}

std::string package_meta_json(const PackageMeta& m) { return dump_package_json(meta_json(m)); }

// The user's file hides the system's file of the same name. A folder of that name does not, since
// is_file refuses it and the search goes on.
SchemaFileLocation resolve_schema_file(std::string_view name, const std::filesystem::path& user_dir,
                                       const std::optional<std::filesystem::path>& system_dir) {
  const std::filesystem::path rel = path_from_utf8(name);
  if (std::filesystem::path user = user_dir / rel; is_file(user)) return {SchemaFileWhere::User, user};
  if (system_dir) {
    if (std::filesystem::path system = *system_dir / rel; is_file(system)) return {SchemaFileWhere::System, system};
  }
  return {};
}

Result<SchemaFiles> collect_schema_files(std::string_view id, const std::filesystem::path& user_dir,
                                         const std::optional<std::filesystem::path>& system_dir, bool include_system) {
  // The braces fill the members in their declared order, the last three being the result and the
  // two sets.
  Collector collector{user_dir, system_dir, include_system, {}, {}, {}};
  if (Result<void> r = collector.step(std::string(id), true); !r) return std::unexpected(r.error());
  return std::move(collector.out);
}

Result<PackageExportOutcome> export_scheme_package(std::string_view id, const std::filesystem::path& user_dir,
                                                   const std::optional<std::filesystem::path>& system_dir,
                                                   const std::filesystem::path& output, std::string_view created_at) {
  // With system files included, step and dependent add them to the package and record none, so the
  // `system` list written below is empty.
  Result<SchemaFiles> files = collect_schema_files(id, user_dir, system_dir, true);
  if (!files) return std::unexpected(files.error());
  PackageMeta meta{{std::string(kAppVersion), std::string(kPlatform), std::string(created_at)},
                   {std::string(id), files->version},
                   {files->system_refs, files->missing}};
  Result<ZipWriter> zip = ZipWriter::create();
  if (!zip) return std::unexpected(zip.error());
  // Taken once, so all entries carry the same time.
  const DosTime when = dos_time_now();
  if (Result<void> r = zip->add(kPackageMetaEntry, package_meta_toml(meta), when); !r) return std::unexpected(r.error());
  PackageExportOutcome outcome{output, {}, files->system_refs, files->missing};
  for (const SchemaFileEntry& file : files->files) {
    // Files are read only now, after the walk; one that has vanished since then fails the export.
    Result<std::string> bytes = read_file(file.path);
    if (!bytes) return std::unexpected(bytes.error());
    if (Result<void> r = zip->add(file.name, std::move(*bytes), when); !r) return std::unexpected(r.error());
    outcome.packed.push_back(file.name);
  }
  // The output path is first used here, so any earlier failure leaves it as it was.
  if (Result<void> r = zip->finish_to(output); !r) return std::unexpected(r.error());
  return outcome;
}

// `position` is a cursor that the caller keeps between calls and that ends up past the id
// returned. With ids a, b, c and only `b.schema.toml` in the set, the first call from 0 returns b
// and leaves 2; the next returns nothing and leaves 3.
std::optional<std::string> next_schema_with_file_in_set(const std::vector<std::string>& ids, size_t& position,
                                                        const std::set<std::string, std::less<>>& names) {
  while (position < ids.size()) {
    const std::string& id = ids[position++];
    if (names.contains(id + ".schema.toml")) return id;
  }
  return std::nullopt;
}

namespace {

Result<std::vector<std::string>> package_names(ArchiveReader& archive) {
  std::vector<std::string> list;
  bool root_scheme = false;
  for (const std::string& name : archive.names()) {
    // The package's own metadata and folder entries are not files to import, so they are left out
    // of the list.
    if (name == kPackageMetaEntry || name.ends_with('/')) continue;
    if (name == "manifest.toml" || name == "manifest.json") return fail("该文件是整机备份包或旧格式归档,不是方案包");
    // One bad name refuses the whole package; nothing is skipped quietly.
    if (Result<std::string> checked = check_entry_path(name, ""); !checked) return std::unexpected(checked.error());
    if (is_root_scheme_file(name)) root_scheme = true;
    list.push_back(name);
  }
  if (!root_scheme) return fail("不是有效的方案包(根目录缺少 *.schema.toml)");
  // Sorting makes the order of preview, import and results independent of the order inside the
  // archive.
  std::sort(list.begin(), list.end());
  return list;
}

}  // namespace

Result<std::vector<std::string>> check_scheme_package(const std::filesystem::path& path) {
  Result<ArchiveReader> archive = ArchiveReader::open(path);
  if (!archive) return std::unexpected(archive.error());
  return package_names(*archive);
}

Result<PackagePreview> preview_scheme_package(const std::filesystem::path& path, const std::filesystem::path& user_schemas) {
  Result<ArchiveReader> archive = ArchiveReader::open(path);
  if (!archive) return std::unexpected(archive.error());
  Result<std::vector<std::string>> names = package_names(*archive);
  if (!names) return std::unexpected(names.error());
  PackagePreview preview;
  // The metadata is only for display: if package.toml is absent or unreadable, the preview shows
  // defaults and still succeeds.
  if (Result<std::string> text = archive->read(kPackageMetaEntry); text) {
    if (Result<PackageMeta> meta = parse_package_meta(*text); meta) preview.meta = std::move(*meta);
  }
  for (const std::string& name : *names) {
    // A name that cannot be joined to the folder is listed as a conflict here, whereas import
    // fails on it. No lock is taken, so the answer may be outdated by the time of the import.
    Result<std::filesystem::path> target = join_inside(user_schemas, name);
    (target && !path_exists(*target) ? preview.will_add : preview.conflicts).push_back(name);
  }
  return preview;
}

std::string preview_json(const PackagePreview& p) {
  return dump_package_json(json{{"conflicts", p.conflicts}, {"missing", p.meta.refs.missing}, {"package", meta_json(p.meta)},
                   {"systemRefs", p.meta.refs.system}, {"willAdd", p.will_add}});
}

Result<PackageImport> import_scheme_package(const std::filesystem::path& path,
                                            const std::filesystem::path& user_schemas, bool replace,
                                            const std::function<void(std::string_view)>& invalidate) {
  Result<ArchiveReader> archive = ArchiveReader::open(path);
  if (!archive) return std::unexpected(archive.error());
  Result<std::vector<std::string>> names = package_names(*archive);
  if (!names) return std::unexpected(names.error());
  // entries[i] belongs to (*names)[i]; the loops below rely on the shared index. Everything is
  // read before the first write, so a damaged entry stops the import with the user's folder
  // untouched.
  std::vector<std::pair<std::filesystem::path, std::string>> entries;
  for (const std::string& name : *names) {
    Result<std::string> bytes = archive->read(name);
    if (!bytes) return std::unexpected(bytes.error());
    Result<std::filesystem::path> target = join_inside(user_schemas, name);
    if (!target) return std::unexpected(target.error());
    entries.emplace_back(std::move(*target), std::move(*bytes));
  }
  PackageImport result;
  std::vector<std::string> ids;
  for (const std::string& name : *names) {
    // 12 is the length of `.schema.toml`: `wubi86.schema.toml` has 18 characters and leaves
    // `wubi86`.
    if (is_root_scheme_file(name)) ids.push_back(name.substr(0, name.size() - 12));
  }
  // Held until the function returns, so the invalidate calls at the end run under these locks too.
  // Staging is declared later and hence destroyed first, which keeps its cleanup under them as
  // well.
  const scheme::SchemaOverrideLocks locks(std::move(ids));
  // Every file is staged before any is moved, so that a failure on the way (a folder at a
  // file's name, a full disk) takes away what the import made and leaves the user's files as
  // they were; one while moving takes away the files it had placed where nothing stood.
  Staging staging;
  std::vector<std::pair<size_t, std::filesystem::path>> staged;  // entry, temporary
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::filesystem::path& target = entries[i].first;
    const platform::EntryKind kind = platform::entry_kind(target);  // a link at the target is replaced as a name
    // Without `replace`, whatever stands at the target, a folder included, is reported as a
    // conflict and skipped, while the other files are still imported.
    if ((kind != platform::EntryKind::Missing || path_exists(target)) && !replace) {
      result.conflicts.push_back((*names)[i]);
      continue;
    }
    // Reached only with `replace` set: files may be overwritten, folders not.
    if (kind == platform::EntryKind::Directory) return fail("无法覆盖文件夹: {}", path_to_utf8(target));
    Result<std::filesystem::path> temp = stage_file(target, entries[i].second, staging);
    if (!temp) return std::unexpected(temp.error());
    // The bytes are in the temporary now, so the copy in memory is dropped.
    entries[i].second = std::string();
    staged.emplace_back(i, std::move(*temp));
  }
  for (const auto& [i, temp] : staged) {
    const std::filesystem::path& target = entries[i].first;
    // Asked before the move, since afterwards the target exists in either case.
    const bool placed_new = platform::entry_kind(target) == platform::EntryKind::Missing;
    // The temporary has to be a plain file still when its turn comes; anything else becomes an
    // error and is not moved.
    const std::error_code ec = platform::entry_kind(temp) == platform::EntryKind::File
                                   ? move_file_over(temp, target)
                                   : std::error_code(ELOOP, std::generic_category());
    if (ec) return fail("cannot replace {}: {}", path_to_utf8(target), ec.message());
    // After the move the temporary's name is no longer the import's to remove.
    std::erase(staging.temps, temp);
    // Only files placed where nothing stood are noted for removal. Taking away a replaced one
    // would leave the user with neither the old file nor the new.
    if (placed_new) staging.placed.push_back(target);
    result.imported.push_back((*names)[i]);
  }
  // Has to follow the last move: from here on the placed files stay.
  staging.keep();
  // Covers each scheme in the package, including one whose own file was skipped as a conflict. The
  // calls come after all moves, so whatever is read again sees the new files.
  for (const std::string& name : *names) {
    if (!is_root_scheme_file(name)) continue;
    result.schema_ids.push_back(name.substr(0, name.size() - 12));
    if (invalidate) invalidate(result.schema_ids.back());
  }
  return result;
}

std::string import_json(const PackageImport& r) {
  return dump_package_json(json{{"conflicts", r.conflicts}, {"imported", r.imported}, {"schemaIds", r.schema_ids}});
}

}  // namespace kavelune::bundle
