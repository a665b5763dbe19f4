#include "kavelune/base/confined_path.h"

#include <gtest/gtest.h>

#include <string>

namespace kavelune {
namespace {

// Every name Windows opens as a device, in the forms it still takes as one: any case, with an
// extension, with the trailing spaces and dots it strips. Their near neighbours stay files.
TEST(ConfinedPathTest, DeviceNamesInEveryForm) {
  std::vector<std::string> devices = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* port : {"COM", "LPT"}) {
    for (char digit = '0'; digit <= '9'; ++digit) devices.push_back(std::string(port) + digit);
    for (const char* superscript : {"\u00B9", "\u00B2", "\u00B3"}) devices.push_back(std::string(port) + superscript);
  }
  for (const std::string& device : devices) {
    const std::string lower = [&] {
      std::string s = device;
      for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      return s;
    }();
    for (const std::string& name : {device, lower, device + ".txt", lower + ".schema.toml", device + " .txt",
                                    device + "  ", device + ".", device + " . ."}) {
      EXPECT_FALSE(is_portable_file_name(name)) << name;
      EXPECT_FALSE(is_confined_relative_path(name)) << name;
      EXPECT_FALSE(is_confined_relative_path("themes/" + name + "/x.toml")) << name;
      EXPECT_FALSE(is_confined_relative_path("themes\\" + name)) << name;
    }
  }
  for (const char* name : {"console", "CONIN", "CONOUT", "CON$", "COM", "COM10", "LPT00", "COM\u2074",
                           "LPT\u00B9\u00B2", "COMx", "aux_1.toml", "NULL.txt", "x.CON", "COM\u00B9a"}) {
    EXPECT_TRUE(is_portable_file_name(name)) << name;
    EXPECT_TRUE(is_confined_relative_path(std::string("themes/") + name)) << name;
  }
}

}  // namespace
}  // namespace kavelune
