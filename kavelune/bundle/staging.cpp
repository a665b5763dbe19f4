#include "kavelune/bundle/staging.h"

#include "kavelune/base/new_file.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bundle/entry_path.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/os_error.h"

namespace kavelune::bundle {
namespace {

// Makes the folders missing above `file`, the outermost first, noting each one made.
Result<void> make_parent_folders(const std::filesystem::path& file, Staging& staging) {
  std::vector<std::filesystem::path> missing;
  std::filesystem::path below = file.parent_path();
  while (!below.empty() && platform::entry_kind(below) == platform::EntryKind::Missing) {
    missing.push_back(below);
    if (below == below.parent_path()) break;
    below = below.parent_path();
  }
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
    // Each was missing a moment ago, so what is made here is the writer's own to take away.
    if (const uint32_t code = platform::create_directories(*folder); code != 0) {
      return fail("cannot create {}: {}", path_to_utf8(*folder), platform::os_error_text(code));
    }
    staging.folders.push_back(MadeFolder{below, *folder});
    if (staging.note_folder) {
      if (Result<void> noted = staging.note_folder(*folder); !noted) return noted;
    }
  }
  return {};
}

}  // namespace

void remove_made_folder(const std::filesystem::path& root, const std::filesystem::path& folder) {
  if (platform::first_link_below(root, folder)) return;
  if (platform::entry_kind(folder) != platform::EntryKind::Directory) return;
  (void)platform::remove_empty_directory(folder);
}

Staging::~Staging() {
  for (const auto& temp : temps) (void)platform::delete_file(temp);
  for (const auto& file : placed) {
    if (platform::entry_kind(file) == platform::EntryKind::File) (void)platform::delete_file(file);
  }
  for (auto made = folders.rbegin(); made != folders.rend(); ++made) remove_made_folder(made->below, made->folder);
}

void Staging::keep() {
  temps.clear();
  placed.clear();
  folders.clear();
}

Result<std::filesystem::path> stage_file(const std::filesystem::path& target, std::string_view bytes,
                                         Staging& staging) {
  if (Result<void> made = make_parent_folders(target, staging); !made) return std::unexpected(made.error());
  // Whatever stands at the temporary's name (a stale temporary, a file of the user's, a link)
  // is passed over for the next free name, never opened or removed.
  auto temp = NewFile::create_fresh(extracted_temp_path(target));
  if (!temp) return fail("{}", temp.error().reason);
  if (staging.note_temp) {
    if (Result<void> noted = staging.note_temp(temp->path(), target); !noted) return std::unexpected(noted.error());
  }
  if (Result<void> written = temp->write_and_sync(bytes); !written) return std::unexpected(written.error());
  temp->keep();
  staging.temps.push_back(temp->path());
  return staging.temps.back();
}

}  // namespace kavelune::bundle
