// apps/service/entry.h
#pragma once

#include <string>
#include <vector>

namespace kavelune::service {

// What the first argument asks for. Words are compared exactly: "Config" starts the service.
enum class EntryAction { Usage, Version, Config, Schema, Dict, Phrase, Backup, Restart, RunService };

struct EntryDecision {
  EntryAction action = EntryAction::RunService;
  bool restarted = false;                 // "--restarted" anywhere, the program path included
  std::vector<std::string> subcommand_args;  // the arguments after the subcommand word
};

// `args` is the whole split command line, program path first.
EntryDecision decide_entry(const std::vector<std::string>& args);

std::string usage_text();
std::string version_line();

// The program's entry once the command line is split; returns the exit code.
int run_entry(const std::vector<std::string>& args);

}  // namespace kavelune::service
