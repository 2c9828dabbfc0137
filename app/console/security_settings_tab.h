#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/switch.h>
#include <gtkmm/textview.h>

#include "app/core/controls/hinted_text_view.h"
#include "platform/async/lifetime_token.h"
#include "platform/async/task.h"

namespace quorlen::app {

class ManagementProvider;

// The company's single sign-on settings and the SCIM token of its HR system.
// The form starts from the console state's settings once; the token box
// follows every change of the console state. The token is never on screen,
// in a tooltip or in an accessible name: only its masked form.
class SecuritySettingsTab : public Gtk::Box {
 public:
  SecuritySettingsTab();
  ~SecuritySettingsTab() override;

  // First four characters and twelve bullets; twelve bullets only for eight characters or fewer.
  static std::string maskToken(const std::string& token);

  Gtk::Switch& enabledSwitch() { return enabled_; }
  Gtk::ComboBoxText& protocol() { return protocol_; }
  Gtk::Entry& loginUrl() { return loginUrl_; }
  Gtk::Entry& issuer() { return issuer_; }
  Gtk::TextView& certificate() { return cert_; }
  Gtk::Box& idpSection() { return idp_; }
  Gtk::Button& saveButton() { return save_; }
  Gtk::Label& tokenLabel() { return token_; }
  Gtk::Button& copyButton() { return copy_; }
  Gtk::Button& generateButton() { return generate_; }

 private:
  void start();
  void fillForm();
  void showToken();
  void showErrors();
  bool validate();
  // Both run detached: the request finishes even if the console goes; the
  // tab is touched only while `alive`.
  async::Task<void> saveSso(async::LifetimeToken::Weak alive, std::shared_ptr<ManagementProvider> console);
  async::Task<void> generateScim(async::LifetimeToken::Weak alive, std::shared_ptr<ManagementProvider> console);
  ManagementProvider* provider() const;

  bool started_ = false;
  bool attempted_ = false;
  bool saving_ = false;
  bool generating_ = false;
  std::optional<std::string> shownToken_;

  Gtk::ScrolledWindow scroller_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::Label title_, description_, subtitle_, sectionTitle_, protocolLabel_, loginLabel_, issuerLabel_, certLabel_;
  Gtk::Label loginError_, issuerError_, certError_;
  Gtk::Switch enabled_;
  Gtk::Box idp_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::ComboBoxText protocol_;
  Gtk::Entry loginUrl_;
  Gtk::Entry issuer_;
  HintedTextView cert_{"", 4};
  Gtk::Button save_;
  Gtk::Label saveLabel_;
  Gtk::Spinner saveSpinner_;
  Gtk::Label scimTitle_, scimDescription_, tokenTitle_;
  Gtk::Label token_;
  Gtk::Button copy_;
  Gtk::Button generate_;
  Gtk::Label generateLabel_;
  Gtk::Spinner generateSpinner_;

  async::LifetimeToken lifetime_;
};

}  // namespace quorlen::app
