#pragma once

#include <string>
#include <string_view>

namespace quorlen::app {

// The suggested file name of a downloaded certificate: "Certificado_" + the
// title folded to ASCII letters, digits, "_" and "-" + ".pdf". The title is
// read per Unicode character, so a letter outside the accent table becomes one
// "_" however many bytes it takes.
class CertificateFileName {
 public:
  static std::string forTitle(std::string_view title);
};

}  // namespace quorlen::app
