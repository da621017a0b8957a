#pragma once

namespace vantrel::runtime {

// File names of the two programs in the scrcpy runtime directory.
inline constexpr const char* kScrcpyProgramName = "scrcpy";
inline constexpr const char* kAdbProgramName = "adb";

// This build's operating system and architecture, as the release archives name them.
inline constexpr const char* kBuildOs = "linux";
#if defined(__x86_64__)
inline constexpr const char* kBuildArch = "x86_64";
#elif defined(__aarch64__)
inline constexpr const char* kBuildArch = "aarch64";
#else
inline constexpr const char* kBuildArch = "unknown";
#endif

// The conventional runtime location as shown to the user; the braces stay as they are.
inline constexpr const char* kRuntimeDirHint = "$XDG_DATA_HOME/Vantrel2/scrcpy-{OS}-v{Version}";

}  // namespace vantrel::runtime
