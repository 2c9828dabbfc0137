/*
 * Serves a small fixed set of demo certificates over two routes: a PDF download for the signed-in
 * owner and an HTML page that confirms a certificate by its hash. Both handlers search the same
 * constant table and turn the matching row into a CertificatePdfContent, so title and date agree
 * between the PDF and the page. The PDF is drawn with cairo and Pango into a string in memory. The
 * handlers keep no state between requests; dates are worked out from the clock each time.
 */
#include "tests/backend/sample_data_certificates.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quorlen::test {
namespace {

constexpr const char* kCertificateTokenPrefix = "Bearer demo-token-";

// One row of the table. `hash` is both printed on the PDF and matched by the validation route, so
// it has to be unique among the rows: the first match wins.
struct DemoCertificate {
  const char* id;
  const char* ownerId;
  const char* holder;
  // Doubles as the title; a "PoA:" prefix also selects the compliance wording.
  const char* tagName;
  const char* hash;
  int daysAgo;  // the issue date the certificate list gives
};

// The same certificates as the learner's list in the profile sample data.
constexpr DemoCertificate kDemoCertificates[] = {
    {"cert-demo-1", "b2b-user", "Bruno Alves", "PoA: NR 35", "b7c1e0a94f3d2c58", 20},
    {"cert-demo-2", "b2b-user", "Bruno Alves", "segurança", "4e9a17d2c0b85f63", 9},
    {"cert-demo-3", "b2b-user", "Bruno Alves", "vendas", "91d03b6ae27c4f18", 3},
};

// Counts back in whole 24-hour steps from now and formats the UTC date as day/month/year: 20 days
// before 25/03 gives 05/03. The result moves with the clock, so tests can't expect a fixed date.
std::string certificateDaysAgo(int days) {
  std::time_t t =
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - std::chrono::hours(24 * days));
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[16];
  std::strftime(text, sizeof text, "%d/%m/%Y", &utc);
  return text;
}

// "PoA: NR 35" becomes the title "NR 35" with compliance set, while "vendas" stays as it is
// without it. The 5 is the length of "PoA: " with its space; a tag lacking that space would still
// count as compliance but keep its full text.
CertificatePdfContent certificateContentOf(const DemoCertificate& certificate) {
  std::string title = certificate.tagName;
  const bool compliance = title.rfind("PoA:", 0) == 0;
  if (title.rfind("PoA: ", 0) == 0) title = title.substr(5);
  return {certificate.holder, title, certificateDaysAgo(certificate.daysAgo), certificate.hash, compliance};
}

// Cairo's write callback: it may run several times per document, so it appends. `closure` is the
// string owned by renderCertificatePdf.
cairo_status_t appendPdfBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// One centred line (or wrapped paragraph) at `y`; returns the y below it.
double certificateLine(cairo_t* cr, const std::string& text, const char* font, double y, double width) {
  std::unique_ptr<PangoLayout, decltype(&g_object_unref)> layout(pango_cairo_create_layout(cr), &g_object_unref);
  std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> description(
      pango_font_description_from_string(font), &pango_font_description_free);
  pango_layout_set_font_description(layout.get(), description.get());
  // Pango measures in units of 1/PANGO_SCALE, hence the conversion here and back for the height
  // below. Centring and wrapping both work within this width.
  pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
  pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
  pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  pango_layout_set_text(layout.get(), text.c_str(), -1);
  // Centres the text box on the 842-point page: a width of 700 starts at x = 71.
  cairo_move_to(cr, (842 - width) / 2, y);
  pango_cairo_show_layout(cr, layout.get());
  int height = 0;
  pango_layout_get_size(layout.get(), nullptr, &height);
  return y + static_cast<double>(height) / PANGO_SCALE;
}

// Works character by character in a single pass, so the ampersands it adds are not escaped again:
// "A&B" gives "A&amp;B".
std::string certificateHtmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// "Bearer demo-token-b2b-user" yields "b2b-user". A missing header or another prefix yields
// nothing; a bare prefix yields an empty id, which owns no certificate.
std::optional<std::string> certificateCallerId(const RecordedRequest& request) {
  auto header = request.header("Authorization");
  if (!header || header->rfind(kCertificateTokenPrefix, 0) != 0) return std::nullopt;
  return header->substr(std::string(kCertificateTokenPrefix).size());
}

// No usable token is a 401. An unknown id and a certificate owned by someone else get the same
// 404.
Reply certificateDownload(const RecordedRequest& request) {
  auto caller = certificateCallerId(request);
  if (!caller) return Reply::json(401, nlohmann::ordered_json{{"error", "Token inválido ou expirado."}});
  for (const DemoCertificate& certificate : kDemoCertificates) {
    if (request.params.at("id") == certificate.id && *caller == certificate.ownerId) {
      return Reply::bytes(200, renderCertificatePdf(certificateContentOf(certificate)), "application/pdf");
    }
  }
  return Reply::json(404, nlohmann::ordered_json{{"error", "Certificado não encontrado."}});
}

// Needs no token, unlike the download. The hash must match exactly, including case, and the page
// prints the table's copy of it.
Reply certificateValidation(const RecordedRequest& request) {
  const std::string page =
      "<!doctype html><html lang=\"pt\"><head><meta charset=\"utf-8\"><title>Validação de certificado</title>"
      "</head><body style=\"font-family: sans-serif; max-width: 40em; margin: 3em auto;\">";
  for (const DemoCertificate& certificate : kDemoCertificates) {
    if (request.params.at("hash") != certificate.hash) continue;
    const CertificatePdfContent content = certificateContentOf(certificate);
    return Reply::text(200,
                       page + "<h1>✅ Certificado válido</h1><p>" + certificateHtmlEscape(content.holder) +
                           " concluiu <strong>" + certificateHtmlEscape(content.title) + "</strong> em " +
                           content.date + ".</p><p>Hash: <code>" + certificate.hash + "</code></p></body></html>",
                       "text/html; charset=utf-8");
  }
  return Reply::text(404, page + "<h1>Certificado não encontrado</h1></body></html>", "text/html; charset=utf-8");
}

}  // namespace

// Draws one A4 landscape page (842 by 595 points), top to bottom: each certificateLine call
// returns where its text ended, and the number added is the gap before the next line. A title that
// wraps therefore pushes the rest down. Throws std::runtime_error when cairo reports a failure.
std::string renderCertificatePdf(const CertificatePdfContent& content) {
  std::string bytes;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(&appendPdfBytes, &bytes, 842, 595);
  cairo_t* cr = cairo_create(surface);

  cairo_set_source_rgb(cr, 0.78, 0.6, 0.1);
  cairo_set_line_width(cr, 6);
  // The 6-point stroke is centred on this path, so the frame covers 21 to 27 points from each
  // edge.
  cairo_rectangle(cr, 24, 24, 842 - 48, 595 - 48);
  cairo_stroke(cr);

  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  double y = 70;
  y = certificateLine(cr, content.compliance ? "CERTIFICADO DE CONFORMIDADE" : "CERTIFICADO DE CONCLUSÃO",
                      "Sans Bold 26", y, 700) +
      8;
  y = certificateLine(cr, content.compliance ? "PROOF OF ATTENTION (PoA)" : "FORMAÇÃO PROFISSIONAL CORPORATIVA",
                      "Sans 12", y, 700) +
      40;
  y = certificateLine(cr, "Certificamos que o colaborador", "Sans 14", y, 700) + 10;
  y = certificateLine(cr, content.holder, "Sans Bold 28", y, 700) + 16;
  y = certificateLine(cr, "concluiu com êxito o treinamento", "Sans 14", y, 700) + 10;
  y = certificateLine(cr, content.title, "Sans Bold 20", y, 700) + 40;
  y = certificateLine(cr, "Data de conclusão: " + content.date, "Sans 12", y, 700) + 8;
  certificateLine(cr, "Hash de verificação: " + content.hash, "Monospace 11", y, 700);

  cairo_show_page(cr);
  cairo_destroy(cr);
  // Finishing writes the remaining output through the callback, so `bytes` is complete only after
  // this. The status is read afterwards to catch write errors too, and before the surface is
  // destroyed; throwing comes last so that nothing leaks.
  cairo_surface_finish(surface);
  const cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(cairo_status_to_string(status));
  return bytes;
}

// The names ":id" and ":hash" must stay the same as the keys the handlers look up in
// `request.params`.
void installCertificateSampleData(TestBackend& backend) {
  backend.onHandler("GET", "/api/b2b/certificates/:id/download", &certificateDownload);
  backend.onHandler("GET", "/api/b2b/compliance/validate/:hash", &certificateValidation);
}

}  // namespace quorlen::test
