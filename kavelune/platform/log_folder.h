// kavelune/platform/log_folder.h: the logs folder's rotation by the file operations of
// file_ops.h, for log::RotatingOptions::folder and log::migrate_old_log_names.
#pragma once

#include "kavelune/base/log.h"

namespace kavelune::platform {

// Lists the folder's plain files by its handle (links and folders left out), moves a link as a
// link and deletes one as a link, or refuses with kLinkKept where the system would reach its
// target (Wine), and opens the current file for appending never through a link at its name and
// never into a file with another name (that name here is replaced by a fresh file); the codes
// are worded by os_error_text.
log::LogFolderOps log_folder_ops();

}  // namespace kavelune::platform
