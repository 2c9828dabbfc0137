#include "platform/ui/theme/app_fonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

namespace quorlen::ui {

bool AppFonts::addDirectory(const std::filesystem::path& directory) {
  // The directory is scanned once here (a few small files); no cache is
  // written, so start-up does not touch the user's font cache.
  FcConfig* config = FcConfigGetCurrent();
  const bool added = FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(directory.c_str())) == FcTrue;
  if (!added) return false;
  PangoFontMap* map = pango_cairo_font_map_get_default();
  if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
  return true;
}

}  // namespace quorlen::ui
