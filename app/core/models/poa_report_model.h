#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/models/iso_date_time.h"

namespace quorlen::app {

// One row of the console's proof-of-attention report.
class PoaReportModel {
 public:
  struct Fields {
    std::string videoTitle;
    bool certified = false;
    std::optional<DateTime> certifiedAt;
    double watchedPercentage = 0.0;
    std::int64_t totalWatchTimeSeconds = 0;
    std::string username = "Colaborador";
    std::string email;
    std::optional<std::string> department;

    bool operator==(const Fields&) const = default;
  };

  explicit PoaReportModel(Fields fields) : fields_(std::move(fields)) {}

  // The learner comes from the row's "user" object (none counts as {}).
  // "_id", "videoId" and the user's "region" must be texts but are not kept.
  static PoaReportModel fromJson(const nlohmann::json& json);

  const std::string& videoTitle() const { return fields_.videoTitle; }
  bool certified() const { return fields_.certified; }
  const std::optional<DateTime>& certifiedAt() const { return fields_.certifiedAt; }
  double watchedPercentage() const { return fields_.watchedPercentage; }
  std::int64_t totalWatchTimeSeconds() const { return fields_.totalWatchTimeSeconds; }
  const std::string& username() const { return fields_.username; }
  const std::string& email() const { return fields_.email; }
  const std::optional<std::string>& department() const { return fields_.department; }
  const Fields& fields() const { return fields_; }

  bool operator==(const PoaReportModel&) const = default;

 private:
  Fields fields_;
};

}  // namespace quorlen::app
