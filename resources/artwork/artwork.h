#pragma once

// Paths of the pictures that the build draws and links into the program.

namespace cartscope::artwork {

inline constexpr char kSplash[] = ":/artwork/splash.bmp";
inline constexpr char kIcon[] = ":/artwork/icon.png";
inline constexpr char kLogo[] = ":/artwork/logo.bmp";
inline constexpr char kPlaceholder[] = ":/artwork/placeholder.bmp";

// True when all of them are present in the program's resources.
bool available();

}  // namespace cartscope::artwork
