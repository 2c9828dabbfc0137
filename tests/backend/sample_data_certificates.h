#pragma once

#include <string>

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// What a rendered certificate shows.
struct CertificatePdfContent {
  std::string holder;
  std::string title;
  std::string date;  // as printed: "05/03/2025"
  std::string hash;
  bool compliance = false;
};

// A one-page PDF (A4 landscape) of the certificate, laid out with pango on a
// cairo PDF surface, so a reader such as pdftotext finds its texts.
std::string renderCertificatePdf(const CertificatePdfContent& content);

// Bruno's demo certificates (the ids the certificate list of
// installProfileSampleData gives), read with the demo bearer tokens:
//   GET /api/b2b/certificates/:id/download     the certificate as a PDF; 401 without a
//                                              valid token, 404 for another user's or an
//                                              unknown id
//   GET /api/b2b/compliance/validate/:hash     the public validation page (HTML, no
//                                              token): holder, training and date of a
//                                              known hash, 404 otherwise
void installCertificateSampleData(TestBackend& backend);

}  // namespace quorlen::test
