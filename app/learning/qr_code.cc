#include "app/learning/qr_code.h"

#include <qrencode.h>

#include <cmath>
#include <memory>
#include <string>

namespace quorlen::app {

std::optional<QrCode> QrCode::encode(std::string_view text) {
  // libqrencode reads a NUL-terminated string; data8 also takes embedded NULs.
  const std::string copy(text);
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(static_cast<int>(copy.size()), reinterpret_cast<const unsigned char*>(copy.data()), 0,
                        QR_ECLEVEL_M),
      &QRcode_free);
  if (!code || code->width <= 0) return std::nullopt;
  const int size = code->width;
  std::vector<bool> modules(static_cast<size_t>(size * size));
  for (size_t i = 0; i < modules.size(); ++i) modules[i] = code->data[i] & 1;
  return QrCode(size, std::move(modules));
}

void QrCode::draw(const Cairo::RefPtr<Cairo::Context>& cr, double side) const {
  cr->save();
  cr->set_antialias(Cairo::ANTIALIAS_NONE);
  cr->set_source_rgb(1, 1, 1);
  cr->rectangle(0, 0, side, side);
  cr->fill();

  // Whole device pixels per module when the tile is large enough: a blurred
  // edge between modules is what makes cameras fail.
  const int span = size_ + 2 * kQuietZone;
  double deviceSide = side;
  double unused = 0;
  cr->user_to_device_distance(deviceSide, unused);
  double module = side / span;
  if (deviceSide >= span) module = std::floor(deviceSide / span) * (side / deviceSide);
  const double origin = (side - module * size_) / 2;

  cr->set_source_rgb(0, 0, 0);
  for (int y = 0; y < size_; ++y) {
    for (int x = 0; x < size_; ++x) {
      if (dark(x, y)) cr->rectangle(origin + x * module, origin + y * module, module, module);
    }
  }
  cr->fill();
  cr->restore();
}

}  // namespace quorlen::app
