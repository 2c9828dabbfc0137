/*
 * Serves demo skill-gap and compliance data on six routes of the test backend. A handler first
 * goes through acmeOnly, which turns the Authorization header into a company or a refusal, then
 * runs its body with a flag telling whether the caller belongs to the one company that has data.
 * The handlers that need state share one ComplianceDemo through a captured shared_ptr and lock its
 * mutex while they use it. Only the consolidate route changes anything, so a later heatmap read
 * shows the raised level. Summary, CSV and PDF take their rows from the same filter, so the same
 * query gives the same rows in all three.
 */
#include "tests/backend/sample_data_compliance.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <nlohmann/json.hpp>

namespace quorlen::test {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kComplianceTokenPrefix = "Bearer demo-token-";

Reply complianceError(int status, const std::string& message) { return Reply::json(status, Json{{"error", message}}); }

// The caller's company, or the reply that refuses them.
std::variant<std::string, Reply> complianceCaller(const RecordedRequest& request) {
  auto header = request.header("Authorization");
  // rfind with position 0 only tries the start of the header, so this is a starts-with test. It is
  // case-sensitive and includes the space after "Bearer".
  if (!header || header->rfind(kComplianceTokenPrefix, 0) != 0) return complianceError(401, "Não autenticado.");
  const std::string id = header->substr(std::string(kComplianceTokenPrefix).size());
  if (id.empty()) return complianceError(401, "Não autenticado.");
  // The role is read off the end of the id: "b2b-mgr" passes, "b2b-user" gets 403. This comes
  // before the company is worked out, so a learner is refused whatever the company.
  if (!id.ends_with("-mgr") && !id.ends_with("-adm")) return complianceError(403, "Acesso restrito a gestores.");
  // "niche-mgr" ends up as "other": accepted, but the routes then answer with empty data or 404
  // instead of a refusal.
  if (id.rfind("b2b-", 0) == 0) return std::string("company-acme");
  return std::string("other");
}

Json complianceTrack(const char* id, const char* title) { return Json{{"_id", id}, {"title", title}}; }

// State behind the routes. The members do no locking themselves: a handler takes the mutex before
// it touches heatmap or calls filtered(). The mutex is not recursive, so filtered() must not lock
// it again.
struct ComplianceDemo {
  std::mutex mutex;
  // aiQueriesCount and recommendedTracks are absent from some rows, so readers have to treat both
  // as optional. Levels mix whole and fractional numbers (42, 79.5); get<double>() reads either
  // kind.
  Json heatmap = Json::array({
      Json{{"department", "Operações"},
           {"skillName", "Segurança da Informação"},
           {"competenceLevel", 42},
           {"failureRateInQuizzes", 0.38},
           {"aiQueriesCount", 17},
           {"recommendedTracks", Json::array({complianceTrack("track-lgpd", "LGPD na Prática")})}},
      Json{{"department", "Operações"},
           {"skillName", "Processos Operacionais"},
           {"competenceLevel", 79.5},
           {"failureRateInQuizzes", 0.21},
           {"aiQueriesCount", 6},
           {"recommendedTracks", Json::array({complianceTrack("track-nr12", "NR-12 Máquinas")})}},
      Json{{"department", "Operações"},
           {"skillName", "Comunicação e Negociação"},
           {"competenceLevel", 88},
           {"failureRateInQuizzes", 0.05}},
      Json{{"department", "Vendas"},
           {"skillName", "Comunicação e Negociação"},
           {"competenceLevel", 91},
           {"failureRateInQuizzes", 0.03},
           {"aiQueriesCount", 2}},
      Json{{"department", "Vendas"},
           {"skillName", "Segurança da Informação"},
           {"competenceLevel", 55},
           {"failureRateInQuizzes", 0.257},
           {"recommendedTracks", Json::array({complianceTrack("track-lgpd", "LGPD na Prática")})}},
      Json{{"department", "Administrativo"},
           {"skillName", "Processos Operacionais"},
           {"competenceLevel", 63},
           {"failureRateInQuizzes", 0.4},
           {"aiQueriesCount", 11}},
  });
  // Records differ in which keys they have: one has a username but no fullName, one has no status,
  // and only the two completed ones carry completedAt and a certificate id. Code that reads them
  // therefore uses value() with a default, as operator[] on a const record needs the key to exist.
  Json records = Json::array({
      Json{{"fullName", "Bruno Alves"},
           {"trackTitle", "LGPD na Prática"},
           {"trackId", "track-lgpd"},
           {"department", "Operações"},
           {"region", "Sul"},
           {"status", "Concluído"},
           {"completedAt", "2024-04-01T02:00:00Z"},
           {"verificationHash", "9f86d081884c7d65"},
           {"certificateId", "cert-bruno-lgpd"}},
      Json{{"fullName", "=HYPERLINK(\"http://mal.example\",\"clique\")"},
           {"trackTitle", "NR-12 Máquinas"},
           {"trackId", "track-nr12"},
           {"department", "Operações"},
           {"region", "Sul & Norte"},
           {"status", "Atrasado"}},
      Json{{"username", "joana"},
           {"trackTitle", "LGPD na Prática"},
           {"trackId", "track-lgpd"},
           {"department", "Vendas"},
           {"region", "Sudeste"},
           {"status", "Pendente"}},
      Json{{"fullName", "Márcia Araújo"},
           {"trackTitle", "NR-12 Máquinas"},
           {"trackId", "track-nr12"},
           {"department", "Administrativo"},
           {"region", "Sudeste"}},
      Json{{"fullName", "Diego Rocha"},
           {"trackTitle", "NR-12 Máquinas"},
           {"trackId", "track-nr12"},
           {"department", "Vendas"},
           {"region", "Sul"},
           {"status", "Concluído"},
           {"completedAt", "2024-05-20T15:30:00Z"},
           {"certificateHash", "c0ffee12"},
           {"certificateId", "cert-diego"}},
  });

  // Copies the records that match every filter present in the query, in their stored order; a
  // filter that is absent lets all records through. Matching is exact: region "Sul" does not pick
  // "Sul & Norte", so trackId=track-nr12 with region=Sul leaves just the last record.
  Json filtered(const RecordedRequest& request) {
    Json chosen = Json::array();
    const auto track = request.queryValue("trackId");
    const auto department = request.queryValue("department");
    const auto region = request.queryValue("region");
    for (const Json& record : records) {
      if (track && record.value("trackId", "") != *track) continue;
      if (department && record.value("department", "") != *department) continue;
      if (region && record.value("region", "") != *region) continue;
      chosen.push_back(record);
    }
    return chosen;
  }
};

// Quotes a field only if it holds a comma, a quote or a line break, and doubles the quotes inside:
// a"b,c becomes "a""b,c". Other text is returned unchanged.
std::string complianceCsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// Cairo calls this for each piece of output, with the string given at surface creation as closure.
// The explicit length matters because PDF data may contain zero bytes.
cairo_status_t complianceAppendPdf(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

std::string compliancePdf(const Json& records) {
  std::string bytes;
  // Sizes are in points, so 595 by 842 is an A4 page in portrait. The surface keeps the address of
  // bytes, which must stay alive until the surface is finished.
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(&complianceAppendPdf, &bytes, 595, 842);
  cairo_t* cr = cairo_create(surface);
  std::string text = "Relatório de Conformidade\n\n";
  for (const Json& record : records) {
    // The name falls back from fullName to username to "N/A", and a record without a status is
    // printed as "Pendente", in line with the summary, which counts it as pending.
    text += record.value("fullName", record.value("username", "N/A")) + " — " + record.value("trackTitle", "N/A") +
            " — " + record.value("status", "Pendente") + "\n";
  }
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans 11");
  pango_layout_set_font_description(layout, font);
  // Pango measures in its own units, hence PANGO_SCALE. 515 is the page width of 595 less a margin
  // of 40 on both sides; longer lines wrap.
  pango_layout_set_width(layout, 515 * PANGO_SCALE);
  pango_layout_set_text(layout, text.c_str(), -1);
  cairo_move_to(cr, 40, 40);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  // Finishing writes the rest of the PDF through the callback, so it has to happen before bytes is
  // returned.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return bytes;
}

}  // namespace

void installComplianceSampleData(TestBackend& backend) {
  auto demo = std::make_shared<ComplianceDemo>();
  // Answers a refusal directly, otherwise calls body with true for company-acme and false for
  // other managers. It captures nothing, so the handlers can each hold a copy.
  auto acmeOnly = [](const RecordedRequest& r, auto body) -> Reply {
    auto caller = complianceCaller(r);
    if (auto* refused = std::get_if<Reply>(&caller)) return *refused;
    return body(std::get<std::string>(caller) == "company-acme");
  };
  backend.onHandler("GET", "/api/b2b/analytics/skill-gap/heatmap", [demo, acmeOnly](const RecordedRequest& r) {
    return acmeOnly(r, [&](bool acme) {
      std::lock_guard lock(demo->mutex);
      return Reply::json(200, acme ? demo->heatmap : Json::array());
    });
  });
  backend.onHandler("POST", "/api/b2b/analytics/skill-gap/consolidate", [demo, acmeOnly](const RecordedRequest& r) {
    return acmeOnly(r, [&](bool acme) {
      Json body;
      try {
        body = Json::parse(r.body);
      } catch (const std::exception&) {
        return complianceError(400, "Corpo inválido.");
      }
      // The type and key checks come first because operator[] on a mutable object would insert a
      // missing key as null. They also run before the company check, so a bad body gets 400 from
      // any manager.
      if (!body.is_object() || !body.contains("department") || !body["department"].is_string()) {
        return complianceError(400, "Informe o departamento.");
      }
      if (!acme) return complianceError(404, "Departamento não encontrado.");
      std::lock_guard lock(demo->mutex);
      // Points into the stored heatmap, so the raise below is kept for later reads. The strict
      // comparison keeps the first row on a tie. For "Operações" (42, 79.5, 88) four calls lift 42
      // to 82; the fifth then picks 79.5 and makes it 89.5.
      Json* weakest = nullptr;
      for (Json& item : demo->heatmap) {
        if (item["department"] != body["department"]) continue;
        if (!weakest || item["competenceLevel"].get<double>() < (*weakest)["competenceLevel"].get<double>()) {
          weakest = &item;
        }
      }
      if (!weakest) return complianceError(404, "Departamento não encontrado.");
      (*weakest)["competenceLevel"] = std::min(100.0, (*weakest)["competenceLevel"].get<double>() + 10);
      return Reply::json(200, Json{{"message", "Consolidação concluída."}});
    });
  });
  backend.onHandler("GET", "/api/b2b/analytics/skill-gap/collaborator/:id", [acmeOnly](const RecordedRequest& r) {
    return acmeOnly(r, [&](bool acme) {
      if (!acme || r.params.at("id") != "b2b-user") return complianceError(404, "Sem PDI.");
      return Reply::json(
          200,
          Json{{"summary", "Bruno domina comunicação, mas tem lacunas em segurança da informação."},
               {"recommendations", Json::array({"Revisar a política de senhas", "Praticar o relato de incidentes"})},
               {"recommendedTracks",
                Json::array({Json{{"title", "LGPD na Prática"}, {"description", "Dados pessoais no dia a dia."}}})}});
    });
  });
  backend.onHandler("GET", "/api/b2b/compliance/summary", [demo, acmeOnly](const RecordedRequest& r) {
    return acmeOnly(r, [&](bool acme) {
      std::lock_guard lock(demo->mutex);
      const Json records = acme ? demo->filtered(r) : Json::array();
      long completed = 0, overdue = 0;
      for (const Json& record : records) {
        const std::string status = record.value("status", "");
        completed += status == "Concluído";
        overdue += status == "Atrasado";
      }
      const long total = static_cast<long>(records.size());
      // The check on total avoids dividing by zero when no record matches. Unfiltered, 2 of 5 are
      // completed, giving 0.4, with 1 overdue and 2 pending.
      return Reply::json(200, Json{{"complianceRate", total ? static_cast<double>(completed) / total : 0.0},
                                   {"completedCount", completed},
                                   {"pendingCount", total - completed - overdue},
                                   {"overdueCount", overdue},
                                   {"records", records}});
    });
  });
  backend.onHandler("GET", "/api/b2b/compliance/export/csv", [demo, acmeOnly](const RecordedRequest& r) {
    return acmeOnly(r, [&](bool acme) {
      std::lock_guard lock(demo->mutex);
      // The byte order mark tells spreadsheet programs that the text is UTF-8. It is a literal of
      // its own because the "c" that follows is a hex digit and would be read as part of the last
      // escape.
      std::string csv =
          "\xEF\xBB\xBF"
          "colaborador,trilha,setor,regiao,status,conclusao\r\n";
      for (const Json& record : acme ? demo->filtered(r) : Json::array()) {
        for (const char* key : {"fullName", "trackTitle", "department", "region", "status"}) {
          // Only the name column has a substitute; other missing values become empty cells, so
          // each row keeps its six columns.
          const std::string fallback = std::string(key) == "fullName" ? record.value("username", "") : "";
          csv += complianceCsvField(record.value(key, fallback)) + ",";
        }
        csv += complianceCsvField(record.value("completedAt", "")) + "\r\n";
      }
      return Reply::bytes(200, csv, "text/csv; charset=utf-8");
    });
  });
  backend.onHandler("GET", "/api/b2b/compliance/export/pdf", [demo, acmeOnly](const RecordedRequest& r) {
    return acmeOnly(r, [&](bool acme) {
      std::lock_guard lock(demo->mutex);
      return Reply::bytes(200, compliancePdf(acme ? demo->filtered(r) : Json::array()), "application/pdf");
    });
  });
}

}  // namespace quorlen::test
