#include "drives/shortcut_commands.hpp"

namespace ondaria {

// Placeholders until the drive commands land.
std::expected<VirtualDriveStatus, std::string> get_virtual_drive_status(DrivePlatform&) {
  return VirtualDriveStatus{{"Z:"}, {}};
}
std::expected<DriveMapping, std::string> create_virtual_drive(DrivePlatform&, const VirtualDriveRequest&) {
  return std::unexpected("No disponible todavia.");
}
std::expected<void, std::string> open_virtual_drive(DrivePlatform&, std::string_view) {
  return std::unexpected("No disponible todavia.");
}
std::expected<void, std::string> remove_virtual_drive(DrivePlatform&, std::string_view) {
  return std::unexpected("No disponible todavia.");
}
DrivePlatform& native_drive_platform() {
  struct None : DrivePlatform {
    bool root_answers(const std::string&) override { return false; }
    Result<CapturedOutput> list_mappings() override { return CapturedOutput{}; }
    Result<CapturedOutput> map(const std::string&, const std::string&) override { return CapturedOutput{}; }
    Result<CapturedOutput> unmap(const std::string&) override { return CapturedOutput{}; }
    Status open_root(const std::string&) override { return {}; }
  };
  static None none;
  return none;
}

}  // namespace ondaria
