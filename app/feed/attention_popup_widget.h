#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include "app/feed/poa_provider.h"
#include "platform/media/media_player.h"

namespace quorlen::app {

// The overlay of an open attention checkpoint: header, the answer countdown,
// and the question with its options or a presence button at a random spot.
// Holds no attention state besides the choice and the spot: the checkpoint
// and the countdown are read from the provider at each refresh(). Made anew
// for every checkpoint, so each starts without a choice or a spot.
class AttentionPopupWidget : public Gtk::EventBox {
 public:
  static constexpr int kPresenceWidth = 180;
  static constexpr int kPresenceHeight = 60;

  struct Spot {
    int top = 0;
    int left = 0;
  };

  AttentionPopupWidget(PoaProvider& provider, std::weak_ptr<media::MediaPlayer> player,
                       PoaProvider::RandomSource random);
  AttentionPopupWidget(const AttentionPopupWidget&) = delete;
  AttentionPopupWidget& operator=(const AttentionPopupWidget&) = delete;

  // Draws the provider's open checkpoint and countdown.
  void refresh();

  // Where the presence button goes inside an overlay of `width` by `height`,
  // from two uniform draws: clear of the header and 40 units of the right
  // edge and 100 of the bottom.
  static Spot presenceSpot(int width, int height, double r1, double r2);

  // The checkpoint this popup was made for.
  std::uint64_t openedCount() const { return openedCount_; }
  std::optional<int> chosen() const { return chosen_; }
  const std::optional<Spot>& spot() const { return spot_; }
  Gtk::Label& titleLabel() { return title_; }
  Gtk::Label& countdownLabel() { return countdownText_; }
  Gtk::Widget& countdownRing() { return ring_; }
  Gtk::Widget& questionPanel() { return panel_; }
  Gtk::Label& questionLabel() { return question_; }
  const std::vector<std::unique_ptr<Gtk::Button>>& optionButtons() const { return options_; }
  Gtk::Button& confirmButton() { return confirm_; }
  Gtk::Button& presenceButton() { return presence_; }

 private:
  void build();
  void buildOptions(const nlohmann::json& question);
  void choose(int index);
  void confirmAnswer();
  void confirmPresence();
  void showChoice();
  bool placeChild(Gtk::Widget* child, Gdk::Rectangle& allocation);

  PoaProvider& provider_;
  std::weak_ptr<media::MediaPlayer> player_;
  PoaProvider::RandomSource random_;
  std::uint64_t openedCount_ = 0;
  bool optionsBuilt_ = false;
  std::optional<int> chosen_;
  std::optional<std::pair<double, double>> draws_;
  std::optional<Spot> spot_;

  Gtk::Overlay layers_;
  Gtk::Box base_;
  Gtk::Box header_;
  Gtk::Image eye_;
  Gtk::Label title_;
  Gtk::Label subtitle_;
  Gtk::Box ring_;
  Gtk::Label countdownText_;
  Gtk::Box panel_;
  Gtk::Label question_;
  Gtk::Box optionList_;
  std::vector<std::unique_ptr<Gtk::Button>> options_;
  Gtk::Button confirm_;
  Gtk::Button presence_;
  Gtk::Box presenceContent_;
  Gtk::Image presenceIcon_;
  Gtk::Label presenceText_;
};

}  // namespace quorlen::app
