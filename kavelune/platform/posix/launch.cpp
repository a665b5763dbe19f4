#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kavelune/platform/launch.h"

namespace kavelune::platform {

namespace {

// Forks twice so that the started program is adopted by init and never waited for here. Only
// async-signal-safe calls run between fork and exec.
Result<void> start(const std::string& program, const std::vector<std::string>& args, std::string_view cwd) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const std::string dir(cwd);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return fail("cannot start {}: {}", program, std::strerror(errno));
  const pid_t middle = fork();
  if (middle < 0) {
    close(report[0]);
    close(report[1]);
    return fail("cannot start {}: {}", program, std::strerror(errno));
  }
  if (middle == 0) {
    close(report[0]);
    if (fork() != 0) _exit(0);
    int error = 0;
    if (!dir.empty() && chdir(dir.c_str()) != 0) {
      error = errno;
    } else {
      execv(argv[0], argv.data());
      error = errno;
    }
    (void)!write(report[1], &error, sizeof error);
    _exit(127);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // The grandchild writes only when chdir or exec failed; a successful exec closes the pipe.
  int error = 0;
  ssize_t got;
  while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (got == sizeof error) return fail("cannot start {}: {}", program, std::strerror(error));
  return {};
}

}  // namespace

Result<void> launch_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                             std::string_view cwd) {
  return start(program.string(), args, cwd);
}

Result<std::filesystem::path> system_shell_path() { return std::filesystem::path("/bin/sh"); }

Result<void> launch_shell_command(std::string_view command, std::string_view cwd) {
  return start("/bin/sh", {"-c", std::string(command)}, cwd);
}

bool is_plain_directory(const std::filesystem::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace kavelune::platform
