#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <nlohmann/json.hpp>

#include "app/account/badges_grid_view.h"
#include "app/commerce/my_vouchers_view.h"
#include "app/core/models/app_config.h"
#include "app/core/models/iso_date_time.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/ui/widgets/entrance_animation.h"
#include "platform/ui/widgets/rebuilder.h"

namespace quorlen::app {

class AppLocalizations;
class GlassHorizontalScroll;

// The b2b learner's home under the profile header: the retention challenge,
// the learning banner, certificates, badges, vouchers and the offline
// library. Holds no data: it shows what ProfileProvider and
// SpacedRepetitionProvider hold and follows their changes.
class B2BDashboard : public Gtk::Box {
 public:
  // What a certificate card opens the certificate page with.
  struct CertificatePage {
    bool isCompliance = false;
    std::string tagName;
    std::string certificateHash;
    DateTime issueDate;
    std::optional<std::string> certificateId;
  };

  explicit B2BDashboard(AppConfig config);
  ~B2BDashboard() override;

  const AppConfig& config() const { return config_; }

  // The certificate page's arguments for a certificate as the server sent it.
  static CertificatePage certificatePage(const nlohmann::json& certificate);
  // "Nenhum treinamento pendente", "1 treinamento pendente", "7 treinamentos pendentes".
  static std::string pendingSentence(std::size_t count, const AppLocalizations& l10n);

  // The controls as last built (nullptr when not shown).
  Gtk::Button* challengeButton() const { return challengeButton_; }
  Gtk::Button* learningBanner() const { return learningBanner_; }
  Gtk::Label* pendingLabel() const { return pendingLabel_; }
  Gtk::Label* pendingChip() const { return pendingChip_; }
  Gtk::Button* rankingButton() const { return rankingButton_; }
  GlassHorizontalScroll* certificateShelf() const { return certificateShelf_; }
  Gtk::Label* certificatesMessage() const { return certificatesMessage_; }
  const std::vector<Gtk::Button*>& certificateButtons() const { return certificateButtons_; }
  Gtk::Button* storeButton() const { return storeButton_; }
  Gtk::Button* offlineLibraryButton() const { return offlineButton_; }
  BadgesGridView& badges() { return badges_; }

 private:
  std::unique_ptr<Gtk::Widget> buildProgress(ui::Rebuilder& rebuilder);
  std::unique_ptr<Gtk::Widget> buildBadgesHeading(ui::Rebuilder& rebuilder);
  std::unique_ptr<Gtk::Widget> buildVouchersHeading(ui::Rebuilder& rebuilder);
  std::unique_ptr<Gtk::Widget> buildOfflineLibrary(ui::Rebuilder& rebuilder);
  const AppLocalizations& texts(ui::Rebuilder& rebuilder);

  Gtk::Widget* buildChallengeCard(const nlohmann::json& challenge, const AppLocalizations& l10n);
  Gtk::Widget* buildLearningBanner(const AppLocalizations& l10n);
  Gtk::Widget* buildCertificates(const AppLocalizations& l10n);

  void enter(Gtk::Widget& widget, ui::EntranceAnimation::Motion motion);
  void push(std::unique_ptr<Gtk::Widget> page);
  async::Task<void> openStore();

  AppConfig config_;
  ui::Rebuilder progress_;
  ui::Rebuilder badgesHeading_;
  BadgesGridView badges_;
  ui::Rebuilder vouchersHeading_;
  MyVouchersView vouchers_;
  ui::Rebuilder offline_;

  Gtk::Button* challengeButton_ = nullptr;
  Gtk::Button* learningBanner_ = nullptr;
  Gtk::Label* pendingLabel_ = nullptr;
  Gtk::Label* pendingChip_ = nullptr;
  Gtk::Button* rankingButton_ = nullptr;
  GlassHorizontalScroll* certificateShelf_ = nullptr;
  Gtk::Label* certificatesMessage_ = nullptr;
  std::vector<Gtk::Button*> certificateButtons_;
  Gtk::Button* storeButton_ = nullptr;
  Gtk::Button* offlineButton_ = nullptr;
  bool entered_ = false;
  async::TaskScope tasks_;
};

}  // namespace quorlen::app
