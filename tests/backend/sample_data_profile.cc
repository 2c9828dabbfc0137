/*
 * Answers public profile lookups and the caller's certificate list on a test backend from fixed
 * demo data. A constant table holds the profiles and also decides which bearer tokens are known:
 * an id outside it gets 404 in the path and 401 in a token. Certificates are built once in the
 * constructor and only read after that, through const handlers. The profile route asks for no
 * token.
 */
#include "tests/backend/sample_data_profile.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quorlen::test {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kProfileTokenPrefix = "Bearer demo-token-";

// Plain pointers and integers let the table be constexpr. Initializers are positional, so a new
// field or a changed order means editing every row.
struct PublicProfile {
  const char* id;
  const char* username;
  const char* role;
  const char* bio;  // may be null
  std::int64_t coins;
  std::int64_t followersCount;
  std::int64_t followingCount;
};

// The demo accounts of installSampleData as other users see them.
constexpr PublicProfile kPublicProfiles[] = {
    {"social-user", "ana", "user", "Receitas rápidas e dicas de casa 🍞", 120, 342, 87},
    {"social-mgr", "marcos", "manager", "Produtividade e tecnologia.", 40, 128, 15},
    {"social-adm", "operador", "admin", nullptr, 0, 0, 0},
    {"b2b-user", "bruno", "user", "Vendas, região Sudeste.", 30, 4, 2},
    {"b2b-mgr", "carla", "manager", "Treinamentos da Acme Academy.", 0, 12, 3},
    {"b2b-adm", "diego", "admin", nullptr, 0, 2, 1},
    {"niche-user", "nina", "user", nullptr, 75, 19, 40},
    {"niche-mgr", "otavio", "manager", "Chef e instrutor.", 10, 560, 12},
    {"niche-adm", "paula", "admin", nullptr, 0, 33, 5},
};

// Compares the text, not the pointers, and gives null for an unknown id. The result points into
// the static table, so it stays valid and must not be freed.
const PublicProfile* publicProfileOf(const std::string& id) {
  for (const auto& p : kPublicProfiles) {
    if (id == p.id) return &p;
  }
  return nullptr;
}

// Counts back in blocks of 24 hours and formats in UTC, with the milliseconds fixed at zero.
std::string profileIsoDaysAgo(int days) {
  std::time_t t =
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - std::chrono::hours(24 * days));
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
  return text;
}

Reply profileError(int status, const char* text) { return Reply::json(status, Json{{"error", text}}); }

std::optional<std::string> profileCallerId(const RecordedRequest& request) {
  auto header = request.header("Authorization");
  if (!header || header->rfind(kProfileTokenPrefix, 0) != 0) return std::nullopt;
  std::string id = header->substr(std::string(kProfileTokenPrefix).size());
  // The id must be in the profile table, which also rejects an empty one.
  if (!publicProfileOf(id)) return std::nullopt;
  return id;
}

// Read-only data: the handlers need no lock.
class ProfileDemo {
 public:
  ProfileDemo() {
    // Only this user has certificates. Their dates are worked out when the demo is built and stay
    // the same for its lifetime.
    certificates_["b2b-user"] = Json::array({
        Json{{"_id", "cert-demo-1"},
             {"tagName", "PoA: NR 35"},
             {"certificateHash", "b7c1e0a94f3d2c58"},
             {"issueDate", profileIsoDaysAgo(20)},
             {"createdAt", profileIsoDaysAgo(20)}},
        Json{{"_id", "cert-demo-2"},
             {"tagName", "segurança"},
             {"certificateHash", "4e9a17d2c0b85f63"},
             {"issueDate", profileIsoDaysAgo(9)},
             {"createdAt", profileIsoDaysAgo(9)}},
        // Issued before the backend stored an issue date.
        Json{{"_id", "cert-demo-3"},
             {"tagName", "vendas"},
             {"certificateHash", "91d03b6ae27c4f18"},
             {"createdAt", profileIsoDaysAgo(3)}},
    });
  }

  // The handlers copy `self`, the owning pointer, so the data outlives the function that installs
  // it.
  void install(TestBackend& backend, const std::shared_ptr<ProfileDemo>& self) {
    backend.onHandler("GET", "/users/:id", [self](const RecordedRequest& r) { return self->publicProfile(r); });
    backend.onHandler("GET", "/api/b2b/certificates",
                      [self](const RecordedRequest& r) { return self->myCertificates(r); });
  }

 private:
  Reply publicProfile(const RecordedRequest& request) const {
    const PublicProfile* p = publicProfileOf(request.params.at("id"));
    if (!p) return profileError(404, "Usuário não encontrado.");
    // Every key is sent even without a value. A null bio is tested first, because a JSON string
    // cannot be built from a null pointer, and the default Json goes out as null.
    return Reply::json(200, Json{{"_id", p->id},
                                 {"username", p->username},
                                 {"bio", p->bio ? Json(p->bio) : Json()},
                                 {"profilePicture", nullptr},
                                 {"role", p->role},
                                 {"coins", p->coins},
                                 {"followersCount", p->followersCount},
                                 {"followingCount", p->followingCount}});
  }

  Reply myCertificates(const RecordedRequest& request) const {
    auto who = profileCallerId(request);
    if (!who) return profileError(401, "Token inválido ou expirado.");
    // Uses find because operator[] would insert an entry for an absent user, and that write would
    // break reading without a lock.
    auto it = certificates_.find(*who);
    // A known user without certificates, such as "b2b-mgr", gets 200 with an empty array and not
    // an error.
    return Reply::json(200, it == certificates_.end() ? Json::array() : it->second);
  }

  // Keyed by user id. A handler that changed it after construction would need a mutex here.
  std::map<std::string, Json> certificates_;
};

}  // namespace

void installProfileSampleData(TestBackend& backend) {
  auto demo = std::make_shared<ProfileDemo>();
  demo->install(backend, demo);
}

}  // namespace quorlen::test
