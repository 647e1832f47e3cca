#pragma once
// The drive commands the page calls. Failures are the user's message.
#include <expected>
#include <string>
#include <string_view>

#include "ipc/records.hpp"
#include "platform/drives.hpp"

namespace ondaria {

std::expected<VirtualDriveStatus, std::string> get_virtual_drive_status(DrivePlatform& platform);
std::expected<DriveMapping, std::string> create_virtual_drive(DrivePlatform& platform,
                                                              const VirtualDriveRequest& request);
std::expected<void, std::string> open_virtual_drive(DrivePlatform& platform, std::string_view letter);
std::expected<void, std::string> remove_virtual_drive(DrivePlatform& platform, std::string_view letter);
// Where a letter's root is opened ("Z:\\" on Windows, the stand-in's folder on
// Linux), so the page can name the place it opened.
std::expected<std::string, std::string> get_drive_root(DrivePlatform& platform, std::string_view letter);

}  // namespace ondaria
