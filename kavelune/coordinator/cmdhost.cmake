# The command bar's side in the coordinator: its host services, the evaluation context, the
# command thread and the working-directory rule, a module of its own above the core (cmdhost/).
add_subdirectory(cmdhost)
list(APPEND coordinator_tests cmdhost/working_dir_test.cpp cmdhost/coordinator_hosts_test.cpp cmdhost/command_bar_test.cpp)
list(APPEND coordinator_parts coordinator_cmdhost)
