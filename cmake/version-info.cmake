# Writes the build facts of the program into OUT. The build time stays fixed while the source
# commit stays the same, so an unchanged tree does not relink on every build.
execute_process(COMMAND git rev-parse --short=10 HEAD WORKING_DIRECTORY ${SOURCE_DIR}
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR commit STREQUAL "")
  set(commit "unknown")
endif()
if(EXISTS ${OUT})
  file(READ ${OUT} old)
  if(old MATCHES "kGitCommit = \"${commit}\"")
    return()
  endif()
endif()
string(TIMESTAMP built "%Y-%m-%dT%H:%M:%SZ" UTC)
file(WRITE ${OUT} "// Generated at build time.\n#include \"apps/service/version.h\"\n\n"
  "namespace kavelune::service {\n"
  "const char* const kVersion = \"${VERSION}\";\n"
  "const char* const kBuildTime = \"${built}\";\n"
  "const char* const kGitCommit = \"${commit}\";\n"
  "}  // namespace kavelune::service\n")
