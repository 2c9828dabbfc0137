// A leaderboard reply of 5 000 colleagues through the ranking's own decoding
// (reply bytes -> JSON -> UserModel list, rank and points) against a bare
// nlohmann parse of the same bytes, in the same run.
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/models/json_reader.h"
#include "app/core/models/user_model.h"
#include "bench/media/bench_runs.h"
#include "platform/http/response.h"

namespace {

using quorlen::bench::Clock;

constexpr int kUsers = 5000;

// Builds the reply once, so both sides read the same bytes. Points fall with the index: the
// monthly ones from 5000 to 1, the total ones from 20 000 to 5003, so none reaches zero.
std::string replyBytes() {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  const char* departments[] = {"Vendas", "Tecnologia", "Operações", "Recursos Humanos"};
  for (int i = 0; i < kUsers; ++i) {
    const std::string id = "64ab12cd34ef" + std::to_string(100000 + i);
    nlohmann::ordered_json user = {{"_id", id},
                                   {"username", "colaborador" + std::to_string(i)},
                                   {"fullName", "Colaboradora Número " + std::to_string(i)},
                                   {"monthlyXp", 5000 - i},
                                   {"totalXp", 20000 - i * 3}};
    // Optional fields are left out altogether, not set to null: every third user has a picture and
    // every fifth has no department. User 15 therefore has a picture but no department.
    if (i % 3 == 0)
      user["profilePicture"] = "https://res.cloudinary.com/quorlen/image/upload/v1/avatars/" + id + ".jpg";
    if (i % 5 != 0) user["department"] = departments[i % 4];
    list.push_back(std::move(user));
  }
  // The caller's rank and points agree with the list: the user at index 42 has 5000 - 42 = 4958
  // monthly points.
  return nlohmann::ordered_json{{"leaderboard", list}, {"userRank", 42}, {"userXp", 4958}}.dump();
}

}  // namespace

int main() {
  const std::string bytes = replyBytes();
  quorlen::http::Headers headers = {{"Content-Type", "application/json; charset=utf-8"}};
  // Made outside the timings; each repeat below parses its body anew.
  const quorlen::http::Response reply(200, "OK", headers, bytes);
  constexpr int kRuns = 21;
  constexpr int kRepeats = 5;
  std::vector<double> bare;
  std::vector<double> ranking;
  // Takes in every result, so that the compiler cannot leave out the decoding.
  std::size_t sink = 0;
  for (int run = 0; run < kRuns; ++run) {
    // Both sides are timed within the same run, so a change in the machine's speed weighs on the
    // two alike.
    auto start = Clock::now();
    for (int i = 0; i < kRepeats; ++i) sink += nlohmann::json::parse(bytes).size();
    // The batch's time is divided by its five repeats, giving milliseconds for one reply.
    bare.push_back(quorlen::bench::ms(Clock::now() - start) / kRepeats);
    start = Clock::now();
    for (int i = 0; i < kRepeats; ++i) {
      // The service's and the state holder's steps.
      nlohmann::json data = reply.json();
      quorlen::app::JsonReader in(data);
      auto board =
          in.list("leaderboard", [](const nlohmann::json& user) { return quorlen::app::UserModel::fromJson(user); });
      // One decoded reply adds 5000 + 42 + 4958 = 10 000, so the rank and the points are really
      // read as well as the list.
      sink += board.size() + std::size_t(in.integer("userRank")) + std::size_t(in.integer("userXp"));
    }
    ranking.push_back(quorlen::bench::ms(Clock::now() - start) / kRepeats);
  }
  std::printf("Leaderboard reply of %d users (%zu bytes), milliseconds per reply, %d runs of %d:\n", kUsers,
              bytes.size(), kRuns, kRepeats);
  quorlen::bench::printRow("bare nlohmann::json::parse", bare, bare);
  quorlen::bench::printRow("ranking: bytes->JSON->UserModel", ranking, bare);
  // Fails only if neither side produced anything in any run.
  return sink == 0 ? 1 : 0;
}
