#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <cairomm/context.h>

namespace quorlen::app {

// A QR code encoded here, so the text it carries never leaves the program.
// Error correction level M, byte mode.
class QrCode {
 public:
  // Modules of white border the readers need around the symbol.
  static constexpr int kQuietZone = 4;

  // None when the text does not fit any QR version.
  static std::optional<QrCode> encode(std::string_view text);

  // Modules per side, without the quiet zone.
  int size() const { return size_; }
  bool dark(int x, int y) const { return modules_[static_cast<size_t>(y * size_ + x)]; }

  // Paints a white square of `side` user units at the origin with the symbol
  // and its quiet zone centred in it, modules on whole device pixels where
  // the scale allows, without antialiasing.
  void draw(const Cairo::RefPtr<Cairo::Context>& cr, double side) const;

 private:
  QrCode(int size, std::vector<bool> modules) : size_(size), modules_(std::move(modules)) {}

  int size_;
  std::vector<bool> modules_;
};

}  // namespace quorlen::app
