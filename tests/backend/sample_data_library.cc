/*
 * Serves deadline reminders and SCORM downloads for catalogue videos, and adds twelve numbered
 * videos to the catalogue. Both routes leave finding the video and judging the caller to
 * manageDemoCatalogueVideo, which yields either a status to refuse with or the video's details.
 * The package is built entirely in memory with libzip, so no temporary file is involved. The
 * catalogue holds all the state.
 */
#include "tests/backend/sample_data_library.h"

#include <zip.h>

#include <chrono>
#include <ctime>
#include <stdexcept>
#include <variant>

#include "tests/backend/sample_data_catalogue.h"

namespace quorlen::test {
namespace {

using Json = nlohmann::ordered_json;

// Covers element text and double-quoted attributes; a single quote is left alone, so the result
// does not fit a single-quoted attribute. UTF-8 letters pass through unchanged, because none of
// their bytes equals one of these characters.
std::string libraryXmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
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

// The 0 tells libzip neither to copy nor to free the content: the string must stay alive and
// unchanged until the archive is closed.
void libraryZipAdd(zip_t* archive, const char* name, const std::string& content) {
  zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
  if (!source || zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8) < 0) {
    // A successful add hands the source to the archive; after a failed one it still belongs to
    // this function.
    if (source) zip_source_free(source);
    throw std::runtime_error("zip_file_add failed");
  }
}

// Statuses other than 401 and 403 share the last text but are sent as given.
Reply libraryRefusal(int status) {
  return Reply::json(status, Json{{"error", status == 401   ? "Não autenticado."
                                            : status == 403 ? "Acesso negado."
                                                            : "Vídeo não encontrado."}});
}

// The result is UTC with the milliseconds fixed at zero: 24 characters for a four-digit year,
// which fits the buffer with its terminator.
std::string libraryIsoIn(std::chrono::hours ahead) {
  const std::time_t when = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + ahead);
  std::tm utc{};
  gmtime_r(&when, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
  return text;
}

}  // namespace

// The id appears only as the manifest's identifier, the title in both files. The "index.html"
// named in the manifest has to match the entry added to the archive, or the package would point at
// a missing page. Libzip failures surface as std::runtime_error.
std::string buildScormPackage(const std::string& publicId, const std::string& title) {
  const std::string manifest =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<manifest identifier=\"" +
      libraryXmlEscape(publicId) +
      "\" version=\"1.2\"\n"
      "  xmlns=\"http://www.imsproject.org/xsd/imscp_rootv1p1p2\"\n"
      "  xmlns:adlcp=\"http://www.adlnet.org/xsd/adlcp_rootv1p2\">\n"
      "  <organizations default=\"org\">\n"
      "    <organization identifier=\"org\"><title>" +
      libraryXmlEscape(title) +
      "</title>\n"
      "      <item identifier=\"item\" identifierref=\"res\"><title>" +
      libraryXmlEscape(title) +
      "</title></item>\n"
      "    </organization>\n"
      "  </organizations>\n"
      "  <resources>\n"
      "    <resource identifier=\"res\" type=\"webcontent\" adlcp:scormtype=\"sco\" href=\"index.html\">\n"
      "      <file href=\"index.html\"/>\n"
      "    </resource>\n"
      "  </resources>\n"
      "</manifest>\n";
  const std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + libraryXmlEscape(title) +
                           "</title></head><body><h1>" + libraryXmlEscape(title) + "</h1></body></html>\n";
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) throw std::runtime_error("zip_source_buffer_create failed");
  // Closing or discarding the archive releases one reference to the buffer. This extra one keeps
  // the finished bytes readable afterwards.
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!archive) {
    zip_source_free(buffer);
    throw std::runtime_error("zip_open_from_source failed");
  }
  try {
    libraryZipAdd(archive, "imsmanifest.xml", manifest);
    libraryZipAdd(archive, "index.html", page);
  } catch (...) {
    // Drops the archive without writing it; the buffer's extra reference is then released
    // separately.
    zip_discard(archive);
    zip_source_free(buffer);
    throw;
  }
  // The entries are read and written only now, which is why both strings above must still exist. A
  // failed close leaves the archive open, so it has to be discarded.
  if (zip_close(archive) < 0) {
    zip_discard(archive);
    zip_source_free(buffer);
    throw std::runtime_error("zip_close failed");
  }
  std::string bytes;
  zip_stat_t stat;
  zip_stat_init(&stat);
  // The size is known only after closing. A failed stat, open or read leaves the string empty, and
  // the check below turns that into an exception.
  if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
    bytes.resize(stat.size);
    const zip_int64_t read = zip_source_read(buffer, bytes.data(), stat.size);
    bytes.resize(read < 0 ? 0 : static_cast<std::size_t>(read));
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  if (bytes.empty()) throw std::runtime_error("empty package");
  return bytes;
}

// The handlers keep a plain pointer to the backend, so it must still exist whenever they run.
void installLibrarySampleData(TestBackend& backend) {
  const TestBackend* installed = &backend;
  backend.onHandler("POST", "/api/b2b/video-remind/:id", [installed](const RecordedRequest& request) {
    auto video = manageDemoCatalogueVideo(*installed, request);
    if (auto* status = std::get_if<int>(&video)) return libraryRefusal(*status);
    const auto& found = std::get<CatalogueManagedVideo>(video);
    // Checked after the caller has been judged, so a refused caller gets the refusal and not this
    // message.
    if (!found.hasDueDate) return Reply::json(400, Json{{"error", "Vídeo sem prazo definido."}});
    // Reports the number of pending learners; this handler itself delivers no message.
    return Reply::json(200, Json{{"sent", found.pendingLearners}});
  });
  backend.onHandler("GET", "/api/scorm/export/:id", [installed](const RecordedRequest& request) {
    auto video = manageDemoCatalogueVideo(*installed, request);
    if (auto* status = std::get_if<int>(&video)) return libraryRefusal(*status);
    const auto& found = std::get<CatalogueManagedVideo>(video);
    return Reply::bytes(200, buildScormPackage(found.id, found.title), std::string("application/zip"));
  });
  for (int part = 1; part <= 12; ++part) {
    CatalogueAddition video;
    // Yields "demo-acme-nr10-1" to "demo-acme-nr10-12".
    video.id = "demo-acme-nr10-" + std::to_string(part);
    video.companyId = "company-acme";
    video.title = "NR-10 Parte " + std::to_string(part);
    video.creatorId = "b2b-mgr";
    video.tags = {"NR-10", "segurança"};
    if (part == 3) {
      // "correctIndex" counts from 0: in the second question 1 means "Profissional habilitado".
      video.quiz = Json::array({{{"text", "O que a NR-10 regula?"},
                                 {"options", {"Eletricidade", "Alimentação", "Transporte", "Vendas"}},
                                 {"correctIndex", 0}},
                                {{"text", "Quem pode intervir em instalações?"},
                                 {"options", {"Qualquer um", "Profissional habilitado", "Visitantes", "Ninguém"}},
                                 {"correctIndex", 1}},
                                {{"text", "Antes de intervir, é preciso…"},
                                 {"options", {"Desenergizar", "Cantar", "Correr", "Esperar"}},
                                 {"correctIndex", 0}}});
    }
    // Its quiz editor opens blank: the list still says it has one.
    video.staleQuizFlag = part == 4;
    // The deadline is set 240 hours after installation instead of on a fixed date, so it still
    // lies ahead whenever the backend is started.
    if (part == 5) {
      video.dueDate = libraryIsoIn(std::chrono::hours(24 * 10));
      video.targetedDepartments = Json::array({"Vendas"});
    }
    // Kept from learners until a manager publishes it.
    video.isVisible = part != 6;
    addToDemoCatalogue(backend, video);
  }
}

}  // namespace quorlen::test
