// kv_hold_file: keeps a file open the way an editor or a virus scanner does (the C runtime opens
// it without delete sharing), prints its process id, and waits. For the checks under Wine: a
// file in use during an uninstall, and a live process to hold the installer lock.
//
//   kv_hold_file FILE SECONDS
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: kv_hold_file FILE SECONDS\n", stderr);
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "ab");
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("%d\n", static_cast<int>(getpid()));
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(std::stoi(argv[2])));
  std::fclose(file);
  return 0;
}
