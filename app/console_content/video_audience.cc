/*
 * Works out who a video is meant for from three lists, chosen users, sectors and regions, and
 * edits those lists on each tap. Coverage is not stored: the tests compare chosen_ with employees_
 * each time, so callers ask again after a tap. The lists may hold repeats or names that no
 * employee has; removing a value takes out all its copies, and toSend() drops the remaining
 * repeats.
 */
#include "app/console_content/video_audience.h"

#include <algorithm>

#include "app/console/employee_directory.h"

namespace quorlen::app {
namespace {

bool audienceHolds(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

void audienceEraseAll(std::vector<std::string>& list, const std::string& value) { std::erase(list, value); }

// Keeps the first of equal entries, so b, a, b becomes b, a. The search through the result is
// linear for each entry.
std::vector<std::string> audienceOnce(const std::vector<std::string>& list) {
  std::vector<std::string> once;
  for (const std::string& value : list) {
    if (!audienceHolds(once, value)) once.push_back(value);
  }
  return once;
}

const std::string& audienceGroupOf(VideoAudience::Tab tab, const VideoAudience::Member& member) {
  return tab == VideoAudience::Tab::Sectors ? member.department : member.region;
}

}  // namespace

VideoAudience::Member VideoAudience::Member::of(const nlohmann::json& employee) {
  Member member;
  member.id = EmployeeDirectory::textOf(employee, "_id");
  member.fullName = EmployeeDirectory::textOf(employee, "fullName");
  member.username = EmployeeDirectory::textOf(employee, "username");
  member.email = EmployeeDirectory::textOf(employee, "email");
  member.department = EmployeeDirectory::textOf(employee, "department");
  member.region = EmployeeDirectory::textOf(employee, "region");
  return member;
}

VideoAudience::VideoAudience(std::vector<Member> employees, Lists chosen)
    : employees_(std::move(employees)), chosen_(std::move(chosen)) {}

// An employee without a sector has an empty text here, which must not match even if the list holds
// an empty entry.
bool VideoAudience::sectorChosen(const std::string& sector) const {
  return !sector.empty() && audienceHolds(chosen_.sectors, sector);
}

bool VideoAudience::regionChosen(const std::string& region) const {
  return !region.empty() && audienceHolds(chosen_.regions, region);
}

bool VideoAudience::isUserCovered(Tab tab, const Member& member) const {
  // An employee without an id cannot be picked: an empty pick covers nobody.
  const bool picked = !member.id.empty() && audienceHolds(chosen_.users, member.id);
  switch (tab) {
    case Tab::Sectors:
      return picked || sectorChosen(member.department);
    case Tab::Regions:
      return picked || regionChosen(member.region);
    case Tab::Collaborators:
      break;
  }
  return isCovered(member);
}

bool VideoAudience::isCovered(const Member& member) const {
  return (!member.id.empty() && audienceHolds(chosen_.users, member.id)) || sectorChosen(member.department) ||
         regionChosen(member.region);
}

std::size_t VideoAudience::coveredCount() const {
  return static_cast<std::size_t>(
      std::count_if(employees_.begin(), employees_.end(), [this](const Member& m) { return isCovered(m); }));
}

bool VideoAudience::allCovered() const { return !employees_.empty() && coveredCount() == employees_.size(); }

VideoAudience::GroupTile VideoAudience::groupTile(Tab tab, const std::string& name) const {
  GroupTile tile;
  for (const Member& member : employees_) {
    if (audienceGroupOf(tab, member) != name) continue;
    ++tile.members;
    // Adds 1 for a covered member and 0 otherwise. In the sectors tab, a member covered only
    // through a region does not count.
    tile.covered += isUserCovered(tab, member);
  }
  tile.chosen = tab == Tab::Sectors ? sectorChosen(name) : regionChosen(name);
  // A chosen group is ticked even with no members. Otherwise 4 of 4 covered is ticked, 1 of 4 is
  // partial and 0 of 0 stays unticked.
  if (tile.chosen || (tile.members > 0 && tile.covered == tile.members))
    tile.tick = Tick::Ticked;
  else if (tile.covered > 0)
    tile.tick = Tick::Partial;
  return tile;
}

void VideoAudience::tapGroup(Tab tab, const std::string& name) {
  std::vector<std::string>& groups = tab == Tab::Sectors ? chosen_.sectors : chosen_.regions;
  // With one of three members picked the tile is partial, so the tap adds the name and keeps the
  // pick; the next tap removes both.
  if (groupTile(tab, name).tick != Tick::Ticked) {
    groups.push_back(name);
    return;
  }
  audienceEraseAll(groups, name);
  for (const Member& member : employees_) {
    if (audienceGroupOf(tab, member) == name) audienceEraseAll(chosen_.users, member.id);
  }
}

bool VideoAudience::allGroupsChosen(Tab tab, const std::vector<std::string>& listed) const {
  const std::vector<std::string>& groups = tab == Tab::Sectors ? chosen_.sectors : chosen_.regions;
  // By name, not by count: a stale or repeated name must not pass for a listed one.
  return std::all_of(listed.begin(), listed.end(),
                     [&groups](const std::string& name) { return audienceHolds(groups, name); });
}

void VideoAudience::tapSelectAllGroups(Tab tab, const std::vector<std::string>& listed) {
  std::vector<std::string>& groups = tab == Tab::Sectors ? chosen_.sectors : chosen_.regions;
  // An empty `listed` counts as all chosen and clears the list. Otherwise the assignment also
  // drops chosen names that are not listed.
  if (allGroupsChosen(tab, listed))
    groups.clear();
  else
    groups = listed;
}

bool VideoAudience::matches(const Member& member, const std::string& search) {
  if (search.empty()) return true;
  const std::string needle = EmployeeDirectory::lowerCase(search);
  for (const std::string* field :
       {&member.fullName, &member.username, &member.email, &member.department, &member.region}) {
    if (EmployeeDirectory::lowerCase(*field).find(needle) != std::string::npos) return true;
  }
  return false;
}

void VideoAudience::tapMember(const Member& member) {
  if (!isCovered(member)) {
    if (!member.id.empty()) chosen_.users.push_back(member.id);
    return;
  }
  audienceEraseAll(chosen_.users, member.id);
  // A group it was covered through becomes picks of everyone else in it.
  auto breakUp = [this, &member](Tab tab, std::vector<std::string>& groups) {
    // `group` refers to the member's own text, not to the list entry, so it stays valid after the
    // erase below.
    const std::string& group = audienceGroupOf(tab, member);
    if (group.empty() || !audienceHolds(groups, group)) return;
    audienceEraseAll(groups, group);
    for (const Member& other : employees_) {
      // Breaking up a sector of A, B and C for B leaves A and C as picks. Someone who shares both
      // groups may be added twice, which toSend() evens out.
      if (audienceGroupOf(tab, other) == group && !other.id.empty() && other.id != member.id) {
        chosen_.users.push_back(other.id);
      }
    }
  };
  // Both have to go, since either one left chosen would still cover the member.
  breakUp(Tab::Sectors, chosen_.sectors);
  breakUp(Tab::Regions, chosen_.regions);
}

bool VideoAudience::everyMemberCovered() const { return coveredCount() == employees_.size(); }

void VideoAudience::tapSelectAllMembers() {
  // With no employees this is true, so the lists are emptied.
  if (everyMemberCovered()) {
    chosen_ = Lists{};
    return;
  }
  // Chosen sectors and regions stay; only the picks are rebuilt.
  chosen_.users.clear();
  for (const Member& member : employees_) {
    if (!member.id.empty()) chosen_.users.push_back(member.id);
  }
}

VideoAudience::Lists VideoAudience::toSend() const {
  const bool noneChosen = chosen_.users.empty() && chosen_.sectors.empty() && chosen_.regions.empty();
  // Full coverage is sent as no restriction: with 3 employees and all 3 covered, the lists go out
  // empty rather than with 3 ids.
  if (noneChosen || allCovered()) return Lists{};
  return Lists{audienceOnce(chosen_.users), audienceOnce(chosen_.sectors), audienceOnce(chosen_.regions)};
}

}  // namespace quorlen::app
