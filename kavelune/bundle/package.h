// kavelune/bundle/package.h: scheme packages: a zip archive of one scheme with every file it
// needs, under their names relative to the scheme folder, and "package.toml" describing it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"

namespace kavelune::bundle {

inline constexpr std::string_view kPackageMetaEntry = "package.toml";

struct PackageInfo {
  std::string app_version;
  std::string platform;
  std::string created_at;
  friend bool operator==(const PackageInfo&, const PackageInfo&) = default;
};
struct PackageSchemaInfo {
  std::string id;
  std::string version;
  friend bool operator==(const PackageSchemaInfo&, const PackageSchemaInfo&) = default;
};
struct PackageRefs {
  std::vector<std::string> system;   // left to the installation (never by this system's export)
  std::vector<std::string> missing;  // found in neither scheme folder
  friend bool operator==(const PackageRefs&, const PackageRefs&) = default;
};
struct PackageMeta {
  PackageInfo package;
  PackageSchemaInfo schema;
  PackageRefs refs;
  friend bool operator==(const PackageMeta&, const PackageMeta&) = default;
};

std::string package_meta_toml(const PackageMeta& meta);
// Sections as tables, inline tables or positional arrays; unknown keys skipped; every field
// optional. A value of the wrong kind fails the whole read.
Result<PackageMeta> parse_package_meta(std::string_view text);
// Members in ascending order of their names.
std::string package_meta_json(const PackageMeta& meta);

enum class SchemaFileWhere { User, System, NotFound };
struct SchemaFileLocation {
  SchemaFileWhere where = SchemaFileWhere::NotFound;
  std::filesystem::path path;
};
SchemaFileLocation resolve_schema_file(std::string_view name, const std::filesystem::path& user_dir,
                                       const std::optional<std::filesystem::path>& system_dir);

struct SchemaFileEntry {
  std::string name;
  std::filesystem::path path;
  friend bool operator==(const SchemaFileEntry&, const SchemaFileEntry&) = default;
};
struct SchemaFiles {
  std::vector<SchemaFileEntry> files;     // in collection order; a name collected twice once
  std::vector<std::string> system_refs;
  std::vector<std::string> missing;
  std::vector<std::string> schema_ids;    // visiting order, the root first
  std::string version;
};

// Follows the scheme's dictionaries, split-character table and font, double-pinyin layout and
// combined schemes through both folders. A name that is absolute or climbs out of the scheme
// folder is refused ("方案引用的文件不在方案文件夹内: {}"): it would become such an entry.
Result<SchemaFiles> collect_schema_files(std::string_view id, const std::filesystem::path& user_dir,
                                         const std::optional<std::filesystem::path>& system_dir, bool include_system);

struct PackageExportOutcome {
  std::filesystem::path path;
  std::vector<std::string> packed;  // package.toml not among them
  std::vector<std::string> system_refs;
  std::vector<std::string> missing;
};

// Writes the package at `output` through a temporary: a failure leaves the path as it was.
Result<PackageExportOutcome> export_scheme_package(std::string_view id, const std::filesystem::path& user_dir,
                                                   const std::optional<std::filesystem::path>& system_dir,
                                                   const std::filesystem::path& output, std::string_view created_at);

// The next id from `position` on whose scheme file name is in `names`; `position` moves past it.
std::optional<std::string> next_schema_with_file_in_set(const std::vector<std::string>& ids, size_t& position,
                                                        const std::set<std::string, std::less<>>& names);

// The package's file names (without package.toml and folder entries), in byte order, each
// through the entry path check; refuses bundles and packages without a root scheme file.
Result<std::vector<std::string>> check_scheme_package(const std::filesystem::path& archive);

struct PackagePreview {
  PackageMeta meta;  // all defaults when package.toml is absent or unreadable
  std::vector<std::string> conflicts;
  std::vector<std::string> will_add;
};
Result<PackagePreview> preview_scheme_package(const std::filesystem::path& archive, const std::filesystem::path& user_schemas);
// The control method's answer: conflicts, missing, package, systemRefs, willAdd.
std::string preview_json(const PackagePreview& preview);

struct PackageImport {
  std::vector<std::string> conflicts;
  std::vector<std::string> imported;
  std::vector<std::string> schema_ids;  // of every root scheme file, written or not
};
// Reads every entry first; then writes them (replacing existing files only with `replace`) and
// calls `invalidate` for each root scheme id.
Result<PackageImport> import_scheme_package(const std::filesystem::path& archive,
                                            const std::filesystem::path& user_schemas, bool replace,
                                            const std::function<void(std::string_view)>& invalidate);
std::string import_json(const PackageImport& result);

}  // namespace kavelune::bundle
