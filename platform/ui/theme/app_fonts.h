#pragma once

#include <filesystem>

namespace quorlen::ui {

// Font files shipped with the program (the text face the theme names
// first), made known to fontconfig for this process only.
class AppFonts {
 public:
  // Adds every font file in `directory` to the process's font
  // configuration and tells Pango to look again, so text laid out earlier
  // picks the faces up too. False when fontconfig refused the directory
  // (missing or unreadable): the theme's later faces serve then.
  static bool addDirectory(const std::filesystem::path& directory);
};

}  // namespace quorlen::ui
