#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorlen::app {

// The audience of one video while its dialog is open: the chosen users,
// sectors and regions over the company's employees, the coverage tests and
// what each tap does to the lists. Empty lists mean everyone.
class VideoAudience {
 public:
  enum class Tab { Sectors, Regions, Collaborators };
  enum class Tick { Unticked, Partial, Ticked };

  // An employee as the dialog reads it: absent values are empty texts.
  struct Member {
    std::string id;
    std::string fullName;
    std::string username;
    std::string email;
    std::string department;
    std::string region;

    static Member of(const nlohmann::json& employee);
    // "fullName", else "username".
    const std::string& title() const { return fullName.empty() ? username : fullName; }
  };

  struct Lists {
    std::vector<std::string> users;
    std::vector<std::string> sectors;
    std::vector<std::string> regions;
    bool operator==(const Lists&) const = default;
  };

  struct GroupTile {
    Tick tick = Tick::Unticked;
    std::size_t members = 0;
    // Members that pass the tab's own test.
    std::size_t covered = 0;
    bool chosen = false;
  };

  VideoAudience(std::vector<Member> employees, Lists chosen);

  const std::vector<Member>& employees() const { return employees_; }
  const Lists& chosen() const { return chosen_; }

  // The test of one tab: in the sectors tab through a chosen user or sector,
  // in the regions tab through a chosen user or region, in the collaborators
  // tab through any of the three.
  bool isUserCovered(Tab tab, const Member& member) const;
  // The save's test: a chosen user, sector or region.
  bool isCovered(const Member& member) const;
  std::size_t coveredCount() const;
  // At least one employee, and every one covered.
  bool allCovered() const;

  bool sectorChosen(const std::string& sector) const;
  bool regionChosen(const std::string& region) const;

  // Sector (Tab::Sectors) and region (Tab::Regions) tiles.
  GroupTile groupTile(Tab tab, const std::string& name) const;
  // Unticked or partial: the group is chosen. Ticked: the group is dropped
  // and so is every pick of its members.
  void tapGroup(Tab tab, const std::string& name);
  // Whether every listed group is chosen, which the select-all button undoes.
  bool allGroupsChosen(Tab tab, const std::vector<std::string>& listed) const;
  void tapSelectAllGroups(Tab tab, const std::vector<std::string>& listed);

  // Whether `search` (as typed, lower-cased here) occurs in the member's
  // name, user name, e-mail, sector or region.
  static bool matches(const Member& member, const std::string& search);
  // Ticks a member not covered; unticks a covered one, breaking a chosen
  // sector or region it belongs to into picks of everyone else in it.
  void tapMember(const Member& member);
  // Every employee covered (also true without employees).
  bool everyMemberCovered() const;
  // All covered: empties the three lists. Else picks every employee.
  void tapSelectAllMembers();

  // What the save sends: three empty lists when everyone is covered or
  // nothing is chosen, else each list once per entry in first-seen order.
  Lists toSend() const;

 private:
  std::vector<Member> employees_;
  Lists chosen_;
};

}  // namespace quorlen::app
