// The resources ondaria.exe carries: version information, the icon group and
// the manifest, read back the way Windows reads them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ondaria_version.hpp"
#include "platform/utf16_win32.hpp"

namespace ondaria {
namespace {

// The wide forms of RT_ICON, RT_GROUP_ICON and RT_MANIFEST.
const wchar_t* const kIcon = MAKEINTRESOURCEW(3);
const wchar_t* const kGroupIcon = MAKEINTRESOURCEW(14);
const wchar_t* const kManifest = MAKEINTRESOURCEW(24);

// ondaria.exe is built beside the test binary.
std::wstring program_path() {
  // The call returns the length it wrote, which sets the length of the string.
  wchar_t self[MAX_PATH];
  std::wstring path(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
  // Keeps everything up to and including the last backslash. Without one, npos + 1 wraps to 0 and
  // the bare file name remains.
  return path.substr(0, path.find_last_of(L'\\') + 1) + L"ondaria.exe";
}

std::string version_string(const std::vector<char>& info, const wchar_t* name) {
  wchar_t* value = nullptr;
  UINT length = 0;
  // The eight digits are the language and the code page, 0000 and 04B0, and must agree with the
  // translation entry checked in the test.
  const std::wstring key = std::wstring(L"\\StringFileInfo\\000004B0\\") + name;
  if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)) return "<none>";
  // The length counts the closing null, which is left out; a length of zero is kept from wrapping
  // round.
  return to_utf8(std::wstring_view(value, length > 0 ? length - 1 : 0));
}

#pragma pack(push, 2)
// Must match the stored layout byte for byte: 4 + 4 + 4 + 2 = 14 bytes. Default alignment would
// pad it to 16, and every entry after the first would be read from the wrong place.
struct IconGroupEntry {
  BYTE width, height, colors, reserved;
  WORD planes, bit_count;
  DWORD bytes;
  WORD id;
};
// Six bytes, with the entries directly behind them.
struct IconGroupHeader {
  WORD reserved, type, count;
};
#pragma pack(pop)

TEST(ResourcesWin32, VersionIconGroupAndManifest) {
  const std::wstring path = program_path();
  ASSERT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "ondaria.exe is not beside the tests";

  DWORD ignored = 0;
  // The size is 0 when the program has no version information, which leaves the vector empty.
  std::vector<char> info(GetFileVersionInfoSizeW(path.c_str(), &ignored));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The pointers this call hands out lead into info, so info must outlive them.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // major.minor in the high word pair, patch.0 in the low one.
  constexpr DWORD kHigh = (ONDARIA_VERSION_MAJOR << 16) | ONDARIA_VERSION_MINOR;
  // Version 1.2.3 would give kHigh 0x00010002 and kLow 0x00030000.
  constexpr DWORD kLow = ONDARIA_VERSION_PATCH << 16;
  EXPECT_EQ(fixed->dwFileVersionMS, kHigh);
  EXPECT_EQ(fixed->dwFileVersionLS, kLow);
  EXPECT_EQ(fixed->dwProductVersionMS, kHigh);
  EXPECT_EQ(fixed->dwProductVersionLS, kLow);
  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  // Two 16-bit words, so exactly one language and code page pair.
  ASSERT_EQ(length, 4u) << "one translation entry";
  EXPECT_EQ(translation[0], 0x0000);
  EXPECT_EQ(translation[1], 0x04B0);
  EXPECT_EQ(version_string(info, L"ProductName"), "Ondaria");
  EXPECT_EQ(version_string(info, L"FileDescription"), "Ondaria");
  EXPECT_EQ(version_string(info, L"FileVersion"), ONDARIA_VERSION);
  EXPECT_EQ(version_string(info, L"ProductVersion"), ONDARIA_VERSION);

  // Mapped as data: the program's code is not run, only its resources are read.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(32512), kGroupIcon);
  ASSERT_NE(group, nullptr) << "icon group 32512";
  const auto* header = static_cast<const IconGroupHeader*>(LockResource(LoadResource(module, group)));
  ASSERT_EQ(header->count, 6);
  // One header further on, at byte 6, the array of entries begins.
  const auto* entries = reinterpret_cast<const IconGroupEntry*>(header + 1);
  std::vector<int> sizes;
  for (int i = 0; i < header->count; ++i) {
    // The width is a single byte, so 256 doesn't fit and is stored as 0.
    sizes.push_back(entries[i].width == 0 ? 256 : entries[i].width);
    EXPECT_EQ(entries[i].bit_count, 32) << "image " << i;
    // The group only describes the images; each one is a resource of its own, found by this id.
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(entries[i].id), kIcon), nullptr);
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 64, 128, 256}));

  HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), kManifest);
  ASSERT_NE(manifest, nullptr);
  // The resource has no closing null to rely on, so its size is given.
  const std::string text(static_cast<const char*>(LockResource(LoadResource(module, manifest))),
                         SizeofResource(module, manifest));
  EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos) << text;
  EXPECT_NE(text.find("processorArchitecture=\"*\""), std::string::npos);
  EXPECT_NE(text.find("language=\"*\""), std::string::npos);
  // One dependency and nothing else: no trust, compatibility or DPI sections.
  EXPECT_EQ(text.find("<dependency>"), text.rfind("<dependency>"));
  // A plain search of the whole text: these words may not occur even inside a comment or a name.
  for (const char* other : {"trustInfo", "compatibility", "dpiAware", "application"})
    EXPECT_EQ(text.find(other), std::string::npos) << other;
  // Ends the life of header and entries, which point into the mapped file; text is a copy.
  FreeLibrary(module);
}

}  // namespace
}  // namespace ondaria
