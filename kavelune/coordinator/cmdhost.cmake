# The command bar's side in the coordinator: its host services, the evaluation context, the
# command thread and the working-directory rule.
list(APPEND coordinator_sources
  cmdhost/working_dir.cpp cmdhost/hosts.cpp cmdhost/dict_add.cpp cmdhost/eval_context.cpp
  cmdhost/command_bar.cpp)
list(APPEND coordinator_tests cmdhost/working_dir_test.cpp cmdhost/hosts_test.cpp cmdhost/command_bar_test.cpp)
list(APPEND coordinator_deps cmdbar quick)
