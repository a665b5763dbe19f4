// kavelune/bundle/manifest.h: the backup bundle's manifest ("manifest.toml": format, kind,
// versions and the typed list of every other entry), the writer through which a bundle is
// built, and the reader that checks a bundle's manifest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/bundle/archive.h"
#include "kavelune/bundle/zip_writer.h"

namespace kavelune::bundle {

inline constexpr std::string_view kBundleFormat = "kaveluneinput-bundle";
inline constexpr std::string_view kManifestEntry = "manifest.toml";
inline constexpr std::string_view kAppVersion = "0.1.0";
inline constexpr std::string_view kPlatform = "windows";
inline constexpr uint32_t kSpecVersion = 1;

enum class ArchiveKind : uint8_t { Scheme = 0, Backup = 1 };
std::string_view kind_name(ArchiveKind kind);          // "scheme", "backup"
std::string_view kind_display_name(ArchiveKind kind);  // "Scheme", "Backup"

struct ContentEntry {
  std::string type;
  std::string path;
  std::string meta;  // a compact JSON value; empty for none (null)

  friend bool operator==(const ContentEntry&, const ContentEntry&) = default;
};

struct Manifest {
  std::string format{kBundleFormat};
  ArchiveKind kind = ArchiveKind::Backup;
  uint32_t spec_version = kSpecVersion;
  std::string app_version{kAppVersion};
  std::string platform{kPlatform};
  std::string created_at;
  std::vector<ContentEntry> contents;

  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// The meta of a per-scheme entry, {"schema": id}.
std::string scheme_meta(std::string_view scheme);
// The text under "schema" when the meta is an object holding a text there; else empty.
std::string scheme_of_meta(std::string_view meta);

std::string manifest_toml(const Manifest& manifest);
// The manifest read from its TOML text, checked (format, version); `kind` is not checked.
Result<Manifest> parse_manifest(std::string_view text);
// Compact JSON with the keys in ascending order; "meta" only where there is one.
std::string manifest_json(const Manifest& manifest);

// Reads and checks "manifest.toml" of an opened archive ("归档缺少 manifest.toml" when it is
// missing or cannot be opened).
Result<Manifest> read_bundle_manifest(ArchiveReader& archive);
Result<Manifest> read_bundle_manifest(const std::filesystem::path& archive);

// A bundle under construction. Nothing reaches the output path before `finish`: a writer
// dropped without it leaves the path as it was.
class BundleWriter {
 public:
  static Result<BundleWriter> open(std::filesystem::path output, std::string created_at);

  // Fails for a name already written ("Duplicate filename: {}"); the entry is then not listed.
  Result<void> add_entry(std::string_view path, std::string bytes, std::string_view type, std::string meta = {});
  // Writes manifest.toml last and puts the archive at the output path in one step.
  Result<void> finish();
  const Manifest& manifest() const { return manifest_; }

 private:
  BundleWriter(std::filesystem::path output, ZipWriter zip, Manifest manifest);
  std::filesystem::path output_;
  ZipWriter zip_;
  Manifest manifest_;
};

}  // namespace kavelune::bundle
