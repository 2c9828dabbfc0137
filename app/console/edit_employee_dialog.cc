/*
 * Edits one employee's role, department and region in a modal dialog and sends the result to the
 * console state. The constructor fills the three choices from the record and the provider's known
 * names; picking "new" for a department or region reveals a text field for it. Choices travel
 * through the combo boxes as string ids, which editOptionId writes and editOptionOf reads back.
 * onSave validates the typed names, locks the button and starts a detached coroutine; its answer
 * comes back through a callback that unlocks the button and, on success, closes the dialog.
 */
#include "app/console/edit_employee_dialog.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include <gtkmm/scrolledwindow.h>

#include "app/console/console_language.h"
#include "app/console/employee_directory.h"
#include "app/console/employee_row.h"
#include "app/console/management_provider.h"
#include "app/core/controls/activity_spinner.h"
#include "platform/async/task.h"
#include "platform/text/text_trim.h"
#include "platform/ui/messenger/snack_bar.h"
#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/theme/colors.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {
namespace {

// Choice ids: the kind first, so no name can pass for "none" or "new".
std::string editOptionId(const EditEmployeeDialog::Option& option) {
  switch (option.kind) {
    case EditEmployeeDialog::Option::Kind::None:
      return "none";
    case EditEmployeeDialog::Option::Kind::New:
      return "new";
    case EditEmployeeDialog::Option::Kind::Name:
      break;
  }
  return "name:" + option.name;
}

// Reverses editOptionId: "name:Sales" loses its five-character prefix and gives the name "Sales".
// Any id that is neither "new" nor prefixed, such as the empty one of a combo box with nothing
// picked, gives a default Option.
EditEmployeeDialog::Option editOptionOf(const std::string& id) {
  if (id == "new") return {EditEmployeeDialog::Option::Kind::New, {}};
  if (id.rfind("name:", 0) == 0) return {EditEmployeeDialog::Option::Kind::Name, id.substr(5)};
  return {};
}

Gtk::Label* editCaption(const std::string& text, Gtk::Widget& field) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_mnemonic_widget(field);
  field.get_accessible()->set_name(text);
  return label;
}

// The value sent for a choice: the trimmed typed name, empty for none, or the name.
std::string editValueOf(const EditEmployeeDialog::Option& option, const Gtk::Entry& field) {
  switch (option.kind) {
    case EditEmployeeDialog::Option::Kind::New:
      return text::trimBlanks(field.get_text().raw());
    case EditEmployeeDialog::Option::Kind::None:
      return "";
    case EditEmployeeDialog::Option::Kind::Name:
      break;
  }
  return option.name;
}

// The strings and the callback are taken by value, so the coroutine owns them after onSave has
// returned; the provider is a reference and is not kept alive here.
async::Task<void> saveEmployeeEdit(async::LifetimeToken::Weak alive, ManagementProvider& provider, std::string id,
                                   std::string role, std::string department, std::string region,
                                   std::function<void(bool)> done) {
  async::Task<bool> update =
      provider.updateEmployee(std::move(id), std::move(role), std::move(department), std::move(region));
  const bool ok = co_await update;
  // Closed meanwhile: the console state still applied the change; the
  // dialog shows nothing.
  if (!alive.alive()) co_return;
  done(ok);
}

}  // namespace

// The order is none, the known names, the current value if it is not among them, then new. With
// known {"Sales", ""} and current "Legal" the result is none, Sales, Legal, new: the blank name is
// dropped, as none already stands for it.
std::vector<EditEmployeeDialog::Option> EditEmployeeDialog::optionsFor(const std::vector<std::string>& known,
                                                                       const std::string& current) {
  std::vector<Option> options{{Option::Kind::None, {}}};
  for (const std::string& name : known) {
    if (!name.empty()) options.push_back({Option::Kind::Name, name});
  }
  const Option own{Option::Kind::Name, current};
  // Without this entry fillChoice could not select the record's own value, and a save would lose
  // it.
  if (!current.empty() && std::find(options.begin(), options.end(), own) == options.end()) options.push_back(own);
  options.push_back({Option::Kind::New, {}});
  return options;
}

void EditEmployeeDialog::show(const Gtk::Widget& context, nlohmann::json employee, ManagementProvider& provider) {
  // A pointer, because the builder can run after this call has returned. The texts and the
  // provider are not copied into the builder, so both have to outlive it, while the employee
  // record is moved in.
  const AppLocalizations* texts = &ConsoleLanguage::of(context);
  ui::DialogBuilder<bool> builder = [employee = std::move(employee), &provider,
                                     texts](ui::DialogHandle<bool> handle) -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<EditEmployeeDialog>(employee, provider, *texts, std::move(handle));
  };
  async::detach(ui::showDialog<bool>(context, std::move(builder)));
}

EditEmployeeDialog::EditEmployeeDialog(nlohmann::json employee, ManagementProvider& provider,
                                       const AppLocalizations& texts, ui::DialogHandle<bool> handle)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      employee_(std::move(employee)),
      provider_(provider),
      handle_(std::move(handle)),
      texts_(texts) {
  set_border_width(20);
  set_size_request(400, -1);
  auto* title = Gtk::make_managed<Gtk::Label>(texts_.empEditTitle());
  title->set_xalign(0);
  ui::addWidgetCss(*title, "label { font-weight: bold; font-size: 14pt; }");
  pack_start(*title, Gtk::PACK_SHRINK);

  auto* name = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*name, EmployeeRow::nameOf(employee_));
  name->set_xalign(0);
  ui::addWidgetCss(*name, "label { font-weight: bold; }");
  pack_start(*name, Gtk::PACK_SHRINK);
  auto* email = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*email, EmployeeRow::emailOf(employee_));
  email->set_xalign(0);
  pack_start(*email, Gtk::PACK_SHRINK);

  // The record's role until another is picked; a role other than "user" and
  // "manager" (an operator's "admin") is offered as it is and sent unchanged.
  std::string role = EmployeeDirectory::textOf(employee_, "role");
  // A record without a role shows as "user", and a save then sends "user" for it.
  if (role.empty()) role = "user";
  role_.append("user", texts_.empCollaborators());
  role_.append("manager", texts_.empManagers());
  if (role != "user" && role != "manager") role_.append(role, role);
  role_.set_active_id(role);
  pack_start(*editCaption(texts_.empRoleLabel(), role_), Gtk::PACK_SHRINK);
  pack_start(role_, Gtk::PACK_SHRINK);

  departmentOptions_ = optionsFor(provider_.departments(), EmployeeDirectory::textOf(employee_, "department"));
  regionOptions_ = optionsFor(provider_.regions(), EmployeeDirectory::textOf(employee_, "region"));
  fillChoice(department_, departmentOptions_, texts_.empNoSector(), texts_.empNewSector(),
             EmployeeDirectory::textOf(employee_, "department"));
  fillChoice(region_, regionOptions_, texts_.empNoRegion(), texts_.empNewRegion(),
             EmployeeDirectory::textOf(employee_, "region"));

  pack_start(*editCaption(texts_.empSector(), department_), Gtk::PACK_SHRINK);
  pack_start(department_, Gtk::PACK_SHRINK);
  newDepartmentBox_.pack_start(*editCaption(texts_.empNewSectorField(), newDepartment_), Gtk::PACK_SHRINK);
  newDepartmentBox_.pack_start(newDepartment_, Gtk::PACK_SHRINK);
  newDepartmentError_.set_xalign(0);
  ui::addWidgetCss(newDepartmentError_, "label { color: #F44336; }");
  newDepartmentBox_.pack_start(newDepartmentError_, Gtk::PACK_SHRINK);
  pack_start(newDepartmentBox_, Gtk::PACK_SHRINK);

  pack_start(*editCaption(texts_.empRegion(), region_), Gtk::PACK_SHRINK);
  pack_start(region_, Gtk::PACK_SHRINK);
  newRegionBox_.pack_start(*editCaption(texts_.empNewRegionField(), newRegion_), Gtk::PACK_SHRINK);
  newRegionBox_.pack_start(newRegion_, Gtk::PACK_SHRINK);
  newRegionError_.set_xalign(0);
  ui::addWidgetCss(newRegionError_, "label { color: #F44336; }");
  newRegionBox_.pack_start(newRegionError_, Gtk::PACK_SHRINK);
  pack_start(newRegionBox_, Gtk::PACK_SHRINK);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_halign(Gtk::ALIGN_END);
  cancel_.set_label(texts_.empCancel());
  // Cancel stays usable during a save, which is why saveEmployeeEdit checks that the dialog still
  // exists before reporting.
  cancel_.signal_clicked().connect([this] { handle_.dismiss(); });
  saveLabel_.set_text(texts_.empSave());
  auto* saveContent = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  spinner_ = Gtk::make_managed<ActivitySpinner>(16);
  saveContent->pack_start(saveLabel_, Gtk::PACK_SHRINK);
  saveContent->pack_start(*spinner_, Gtk::PACK_SHRINK);
  save_.add(*saveContent);
  save_.get_accessible()->set_name(texts_.empSave());
  save_.signal_clicked().connect([this] { onSave(); });
  buttons->pack_start(cancel_, Gtk::PACK_SHRINK);
  buttons->pack_start(save_, Gtk::PACK_SHRINK);
  pack_start(*buttons, Gtk::PACK_SHRINK);

  // Connected only after the choices are filled, so preselecting a value does not run
  // updateNewFields while the dialog is half built; the call at the end of the constructor sets
  // the first state.
  department_.signal_changed().connect([this] { updateNewFields(); });
  region_.signal_changed().connect([this] { updateNewFields(); });
  show_all();
  // The modal host shows its content again: the new-name fields stay hidden until picked.
  for (Gtk::Widget* hidden : std::initializer_list<Gtk::Widget*>{&newDepartmentBox_, &newRegionBox_,
                                                                 &newDepartmentError_, &newRegionError_, spinner_}) {
    hidden->set_no_show_all(true);
  }
  // show_all has already made the spinner visible, and updateNewFields covers the other four
  // widgets but not this one.
  spinner_->hide();
  updateNewFields();
}

EditEmployeeDialog::~EditEmployeeDialog() = default;

void EditEmployeeDialog::fillChoice(Gtk::ComboBoxText& choice, const std::vector<Option>& options,
                                    const char* noneLabel, const char* newLabel, const std::string& current) {
  for (const Option& option : options) {
    const std::string label = option.kind == Option::Kind::None  ? noneLabel
                              : option.kind == Option::Kind::New ? newLabel
                                                                 : option.name;
    choice.append(editOptionId(option), label);
  }
  // Selected by id, so the entries must be in place first; optionsFor makes sure a nonempty
  // current value has one. "Sales" is looked up as "name:Sales" and an empty value as "none".
  choice.set_active_id(current.empty() ? "none" : editOptionId({Option::Kind::Name, current}));
}

// Runs on a change of either choice and resets both, so a pick in one list also hides the other's
// message. The typed text is kept and shows again if "new" is picked once more.
void EditEmployeeDialog::updateNewFields() {
  // Validation runs only on save: a pick hides an old message.
  newDepartmentBox_.set_visible(department_.get_active_id() == "new");
  newRegionBox_.set_visible(region_.get_active_id() == "new");
  newDepartmentError_.set_visible(false);
  newRegionError_.set_visible(false);
}

// The flag, the button and the label with its spinner change together; onSave relies on the flag
// to refuse a second request, and its callback clears it on success and failure alike.
void EditEmployeeDialog::setSaving(bool saving) {
  saving_ = saving;
  save_.set_sensitive(!saving);
  saveLabel_.set_visible(!saving);
  spinner_->set_visible(saving);
  if (saving) {
    spinner_->start();
  } else {
    spinner_->stop();
  }
}

void EditEmployeeDialog::onSave() {
  if (saving_) return;
  const Option department = editOptionOf(department_.get_active_id());
  const Option region = editOptionOf(region_.get_active_id());
  // Collected over both checks instead of returning at the first, so two missing names show two
  // messages at once.
  bool valid = true;
  // A name of blanks only counts as missing, since editValueOf would trim it to the empty value
  // that stands for none.
  if (department.kind == Option::Kind::New && text::trimBlanks(newDepartment_.get_text().raw()).empty()) {
    newDepartmentError_.set_text(texts_.empNewSectorMissing());
    newDepartmentError_.set_visible(true);
    valid = false;
  }
  if (region.kind == Option::Kind::New && text::trimBlanks(newRegion_.get_text().raw()).empty()) {
    newRegionError_.set_text(texts_.empNewRegionMissing());
    newRegionError_.set_visible(true);
    valid = false;
  }
  if (!valid) return;
  setSaving(true);
  // Captures the bare dialog pointer, which is valid only because saveEmployeeEdit checks the
  // lifetime token before calling it.
  std::function<void(bool)> done = [this](bool ok) {
    setSaving(false);
    if (ok) {
      // Comes before close, since it takes this dialog as its context and closing may destroy it.
      ui::SnackBar::show(*this, texts_.empUpdated(), ui::colors::green);
      handle_.close(true);
    } else {
      // The dialog stays open with its choices and typed names, so the save can be tried again.
      ui::SnackBar::show(*this, texts_.empUpdateFailed(), ui::colors::red);
    }
  };
  // Detached: closing the dialog must not cancel the change itself.
  async::detach(saveEmployeeEdit(lifetime_.weak(), provider_, EmployeeRow::idOf(employee_), role_.get_active_id().raw(),
                                 editValueOf(department, newDepartment_), editValueOf(region, newRegion_),
                                 std::move(done)));
}

}  // namespace quorlen::app
