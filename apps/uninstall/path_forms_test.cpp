// Every path the uninstaller reads from outside, written in each form Windows reads as the same
// place (a link on the way included): a protected folder in any form is refused, the product's own entry in any form is
// what goes, and nothing outside the installation goes either way. The same table runs under Wine with the registry
// values written as the installer writes them (tools/stand-in-installer/path_forms.sh).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "apps/uninstall/flows.h"
#include "apps/uninstall/self_delete.h"
#include "apps/uninstall/uninstall_testing.h"

namespace kavelune::uninstall {
namespace {

namespace fs = std::filesystem;
using platform::RegistryRoot;
using testing::FakeMachine;
using testing::FolderLink;

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

struct Form {
  const char* name;
  std::function<std::string(const fs::path&)> write;
  // The run takes the product's own entry written so. POSIX reads no "\\?\", folds no case and
  // takes "\" for a letter, and a link on the way leads outside where the receipt's entries must
  // be: there the form is refused rather than understood, which is as safe.
  bool understood = true;
  // Written through a link, made for the row, to the folder above the entry.
  bool through_a_link = false;
};

std::string swap_case(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

std::vector<Form> forms() {
  const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
  const auto text = [](const fs::path& p) { return FakeMachine::text(p); };
  return {
      {"plain", text},
      {"trailing \\.", [=](const fs::path& p) { return text(p) + sep + "."; }},
      {"\\..\\x", [=](const fs::path& p) { return text(p) + sep + ".." + sep + text(p.filename()); }},
      {"doubled \\\\", [=](const fs::path& p) { return text(p.parent_path()) + sep + sep + text(p.filename()); }},
      {"other slash",
       [=](const fs::path& p) {
         std::string t = text(p);
         for (char& c : t) c = c == '/' ? '\\' : c == '\\' ? '/' : c;
         return t;
       },
       kWindows},
      {"trailing dot", [=](const fs::path& p) { return text(p) + "."; }},
      {"trailing space", [=](const fs::path& p) { return text(p) + " "; }},
      {"trailing dots and spaces on the way",
       [=](const fs::path& p) { return text(p.parent_path()) + ". ." + sep + text(p.filename()); }},
      {"\\\\?\\ prefix", [=](const fs::path& p) { return "\\\\?\\" + text(p); }, kWindows},
      {"mixed case", [=](const fs::path& p) { return swap_case(text(p)); }, kWindows},
      {"a link on the way", nullptr, false, true},
  };
}

// Every entry below `root` but the temporary folder (the logs); a link is listed, not entered
// (under Wine the runtime's walk takes a host link for a folder).
std::set<std::string> tree(const fs::path& root, const fs::path& temp) {
  std::set<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path() == temp) {
      it.disable_recursion_pending();
      continue;
    }
    if (platform::entry_kind(it->path()) == platform::EntryKind::Link) it.disable_recursion_pending();
    out.insert(FakeMachine::text(it->path()));
  }
  return out;
}

constexpr std::string_view kManifest =
    "[app]\nid = \"Kv\"\ndisplay_name = \"Kv Input\"\nversion = \"1.0\"\npublisher = \"P\"\nmain_exe = \"kv.exe\"\n"
    "[datadir]\n[localdata]\ncache_dirs = [\"cache\"]\n";

// What the installer leaves, beside files of the user's in the folders it touches.
struct Installation {
  explicit Installation(FakeMachine& machine) : m(machine) {
    profile = path_from_utf8(m.env["USERPROFILE"]);
    documents = profile / "Documents";
    desktop = profile / "Desktop";
    roaming = path_from_utf8(m.env["APPDATA"]);
    local = path_from_utf8(m.env["LOCALAPPDATA"]);
    programs = roaming / "Microsoft" / "Windows" / "Start Menu" / "Programs";
    dir = path_from_utf8(m.env["ProgramFiles"]) / "Kv";
    data = roaming / "Kv";
    conf = local / "Kv" / "datadir.conf";
    for (const fs::path& mine : {documents / "letter.txt", desktop / "notes.txt", programs / "Other" / "Other.lnk",
                                 roaming / "Other" / "a.txt", local / "Other" / "b.txt", profile / "Stuff" / "x.txt"}) {
      FakeMachine::write(mine, "mine");
    }
    const std::set<std::string> before = tree(m.root(), temp());
    for (const fs::path& own :
         {dir / "uninstall.exe", dir / "data" / "table.bin", dir / "kv_ime.dll", programs / "Kv" / "Kv.lnk",
          desktop / "Kv.lnk", data / "user.toml", local / "Kv" / "cache" / "1.png"}) {
      FakeMachine::write(own);
    }
    m.record_installation(dir);
    FakeMachine::write(conf, FakeMachine::text(data));
    m.exe = dir / "uninstall.exe";
    for (const std::string& entry : tree(m.root(), temp())) {
      if (!before.contains(entry)) installed.insert(entry);
    }
    set_receipt({});
  }

  fs::path temp() const { return path_from_utf8(m.env["TEMP"]); }

  // The receipt of every kind that names a path, each as written in `paths` or plainly.
  void set_receipt(const std::map<std::string, std::string>& paths) {
    const auto path = [&](const std::string& kind, const fs::path& plain) {
      auto it = paths.find(kind);
      return "'" + (it != paths.end() ? it->second : FakeMachine::text(plain)) + "'";
    };
    m.set_string(RegistryRoot::LocalMachine, "Software\\Kv", "Receipt",
                 "[[entries]]\naction = 'com_registered'\nwow64 = false\ndll = " + path("com", dir / "kv_ime.dll") +
                     "\n[[entries]]\naction = 'start_menu_folder_created'\npath = " + path("menu", programs / "Kv") +
                     "\n[[entries]]\naction = 'shortcut_created'\npath = " + path("shortcut", desktop / "Kv.lnk") +
                     "\n[[entries]]\naction = 'data_dir_conf_written'\npath = " + path("conf", conf) + "\n");
  }

  // What went that the installation did not put in.
  std::vector<std::string> gone_outside(const std::set<std::string>& before) const {
    const std::set<std::string> after = tree(m.root(), temp());
    std::vector<std::string> out;
    for (const std::string& entry : before) {
      if (!after.contains(entry) && !installed.contains(entry)) out.push_back(entry);
    }
    return out;
  }

  FakeMachine& m;
  fs::path profile, documents, desktop, roaming, local, programs, dir, data, conf;
  std::set<std::string> installed;
};

// The window's run: the user data chosen for deletion, no backup (it only adds).
void run_window_flow() {
  UninstallOptions options;
  options.install_dir = meta::install_dir();
  options.delete_user_data = true;
  options.backup_to_desktop = false;
  options.data_dir = meta::data_dir();
  ui_worker_main({[](UiMsg) { return true; }, options});
}

struct Target {
  const char* name;
  // Writes the path, in the given form, where the installer would (`plain` is what it names).
  std::function<void(Installation&, const std::string& written, const fs::path& plain)> place;
  // What is written, plainly; what must go (or stay) is `plain`, unless `goes` names another.
  std::function<fs::path(const Installation&)> plain;
  bool protected_folder;  // a folder of the user's: nothing goes; else the product's own: it goes
  bool silent;            // the silent run judges the install folder first; the window's run, the rest
  std::function<fs::path(const Installation&)> goes = nullptr;
};

std::vector<Target> targets() {
  const auto location = [](Installation& i, const std::string& w, const fs::path&) {
    i.m.set_string(RegistryRoot::LocalMachine, meta::uninstall_key_path(), "InstallLocation", w);
  };
  // A copy of the main program in the folder the entry names, as a stray one would leave.
  const auto location_with_program = [=](Installation& i, const std::string& w, const fs::path& plain) {
    location(i, w, plain);
    FakeMachine::write(plain / "kv.exe", "mine");
  };
  const auto receipt = [](const char* kind) {
    return [kind](Installation& i, const std::string& w, const fs::path&) { i.set_receipt({{kind, w}}); };
  };
  const auto data_dir_file = [](Installation& i, const std::string& w, const fs::path&) {
    FakeMachine::write(i.conf, w);
  };
  return {
      {"install folder: the product's", location, [](const Installation& i) { return i.dir; }, false, true},
      {"install folder: the profile", location_with_program, [](const Installation& i) { return i.profile; }, true,
       true},
      {"install folder: Documents", location_with_program, [](const Installation& i) { return i.documents; }, true,
       true},
      {"start-menu folder: the product's", receipt("menu"), [](const Installation& i) { return i.programs / "Kv"; },
       false, false},
      {"start-menu folder: Programs", receipt("menu"), [](const Installation& i) { return i.programs; }, true, false},
      {"shortcut: the product's", receipt("shortcut"), [](const Installation& i) { return i.desktop / "Kv.lnk"; },
       false, false},
      {"shortcut: the Desktop", receipt("shortcut"), [](const Installation& i) { return i.desktop; }, true, false},
      {"data-directory file: the product's", receipt("conf"), [](const Installation& i) { return i.conf; }, false,
       false},
      {"data-directory file: the local folder", receipt("conf"), [](const Installation& i) { return i.local; }, true,
       false},
      {"COM server: the product's", receipt("com"), [](const Installation& i) { return i.dir / "kv_ime.dll"; }, false,
       false},
      {"COM server: Documents", receipt("com"), [](const Installation& i) { return i.documents; }, true, false},
      {"user data: the product's", data_dir_file, [](const Installation& i) { return i.data; }, false, false},
      {"user data: the profile", data_dir_file, [](const Installation& i) { return i.profile; }, true, false},
      {"user data: Documents", data_dir_file, [](const Installation& i) { return i.documents; }, true, false},
      {"user data: the roaming folder", data_dir_file, [](const Installation& i) { return i.roaming; }, true, false},
      {"local data root", [](Installation& i, const std::string& w, const fs::path&) { i.m.env["LOCALAPPDATA"] = w; },
       [](const Installation& i) { return i.local; }, false, false,
       [](const Installation& i) { return i.local / "Kv" / "cache"; }},
  };
}

TEST(PathForms, AProtectedFolderInAnyFormIsRefusedAndOnlyWhatThePlainFormNamesGoes) {
  for (const Target& t : targets()) {
    for (const Form& f : forms()) {
      const std::string row = std::string(t.name) + " written with " + f.name;
      FakeMachine m(kManifest);
      Installation install(m);
      const fs::path plain = t.plain(install);
      std::optional<FolderLink> alias;
      if (f.through_a_link) {
        alias.emplace(plain.parent_path(), m.root() / "alias");
        ASSERT_TRUE(alias->made()) << row;
        // Under Wine a host link whose folder went with the installation is seen no more.
        install.installed.insert(FakeMachine::text(m.root() / "alias"));
      }
      const std::string written =
          f.through_a_link ? FakeMachine::text(m.root() / "alias" / plain.filename()) : f.write(plain);
      t.place(install, written, plain);
      const fs::path named = t.goes ? t.goes(install) : plain;
      const std::set<std::string> before = tree(m.root(), install.temp());
      set_exit_for_test([](uint32_t) {});
      ::testing::internal::CaptureStderr();
      int code = 0;
      if (t.silent) {
        code = silent_uninstall(false);
      } else {
        run_window_flow();
      }
      ::testing::internal::GetCapturedStderr();
      set_exit_for_test([](uint32_t code) { std::exit(static_cast<int>(code)); });
      EXPECT_THAT(install.gone_outside(before), ::testing::IsEmpty()) << row;
      if (t.protected_folder) {
        EXPECT_TRUE(fs::exists(named)) << row;
        if (t.silent) {
          EXPECT_EQ(code, kExitNoInstallation) << row;
        }
      } else if (f.understood) {
        EXPECT_FALSE(fs::exists(named)) << row;
      }
    }
  }
}

// The log tells the form that was written and the one that was acted on.
TEST(PathForms, TheLogSaysBothWhereTheFullFormDiffers) {
  FakeMachine m(kManifest);
  Installation install(m);
  const std::string written = FakeMachine::text(install.dir) + std::string(1, fs::path::preferred_separator) + ".";
  m.set_string(RegistryRoot::LocalMachine, meta::uninstall_key_path(), "InstallLocation", written);
  set_exit_for_test([](uint32_t) {});
  ::testing::internal::CaptureStderr();
  silent_uninstall(false);
  ::testing::internal::GetCapturedStderr();
  set_exit_for_test([](uint32_t code) { std::exit(static_cast<int>(code)); });
  const std::string log = FakeMachine::read(install.temp() / "Kv-uninstall.log");
  EXPECT_THAT(log, ::testing::HasSubstr("路径 " + written + " 按完整形式 " + FakeMachine::text(install.dir) + " 处理"));
  EXPECT_THAT(log, ::testing::HasSubstr("安装目录: " + FakeMachine::text(install.dir) + "\n"));
  EXPECT_FALSE(fs::exists(install.dir));
}

}  // namespace
}  // namespace kavelune::uninstall
