#pragma once
// What the main window's page may call besides the application's own commands.
#include <string_view>

namespace ondaria {

// Names served by the native dialog module.
inline bool is_dialog_command(std::string_view name) { return name.starts_with("dialog_"); }

// The commands that reach the drive platform.
inline bool is_drive_command(std::string_view name) {
  return name == "get_virtual_drive_status" || name == "create_virtual_drive" || name == "open_virtual_drive" ||
         name == "remove_virtual_drive" || name == "get_drive_root";
}

// The dialog calls granted to the window labelled "main"; anything else is refused
// as if it did not exist.
inline bool permitted_for_main_window(std::string_view name) {
  return name == "dialog_open" || name == "dialog_message" || name == "dialog_ask" || name == "dialog_choose" ||
         name == "dialog_save";
}

}  // namespace ondaria
