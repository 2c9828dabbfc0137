/*
 * Checks that a StateScope builds its holders lazily, one per type, tears them down in the reverse
 * of the order they were created, and can be found again from widgets. The holders append to one
 * shared list as they go, so the test that reads the list clears it first and lets the scope leave
 * its block before comparing. The lookup tests start from widgets in pages, dialogs and popups and
 * expect to reach the scope of the shell fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/overlays/dialogs.h"
#include "platform/ui/state/change_notifier.h"
#include "platform/ui/state/state_scope.h"
#include "tests/support/test_support.h"
#include "tests/ui/toolkit/shell_test.h"

namespace quorlen::ui {
namespace {

std::vector<std::string> disposed;

struct Session : ChangeNotifier {
  void dispose() { disposed.push_back("Session"); }
};
struct Feed : ChangeNotifier {
  explicit Feed(Session& s) : session(s) {}
  void dispose() { disposed.push_back("Feed"); }
  Session& session;
};
// Has no dispose() and is not a ChangeNotifier, so its destructor leaves the trace instead.
struct Theme {
  ~Theme() { disposed.push_back("~Theme"); }
};

TEST(StateScope, CreatesEachHolderOnceOnFirstUse) {
  StateScope scope;
  int made = 0;
  scope.registerFactory<Session>([&] {
    ++made;
    return std::make_shared<Session>();
  });
  EXPECT_TRUE(scope.isRegistered<Session>());
  EXPECT_FALSE(scope.isCreated<Session>());
  EXPECT_EQ(made, 0);
  Session& first = scope.get<Session>();
  EXPECT_EQ(&scope.get<Session>(), &first);
  EXPECT_EQ(scope.find<Session>(), &first);
  EXPECT_TRUE(scope.isCreated<Session>());
  EXPECT_EQ(made, 1);
}

TEST(StateScope, DisposesInReverseCreationOrder) {
  disposed.clear();
  {
    StateScope scope;
    // Registered in another order than they get created.
    scope.registerFactory<Theme>([] { return std::make_shared<Theme>(); });
    // Feed keeps a reference to Session, so Session has to outlive it. Fetching it inside the
    // factory makes Session finish first, and reverse disposal then takes Feed down before it.
    scope.registerFactory<Feed>([&scope] { return std::make_shared<Feed>(scope.get<Session>()); });
    scope.registerFactory<Session>([] { return std::make_shared<Session>(); });
    scope.get<Feed>();  // creates Session first, from Feed's factory
    scope.get<Theme>();
    EXPECT_EQ(scope.createdCount(), 3u);
  }
  EXPECT_EQ(disposed, (std::vector<std::string>{"~Theme", "Feed", "Session"}));
}

TEST(StateScope, ReportsMisuseClearly) {
  StateScope scope;
  EXPECT_THROW(scope.get<Session>(), StateScope::NotFound);
  EXPECT_EQ(scope.find<Session>(), nullptr);

  scope.registerFactory<Session>([] { return std::make_shared<Session>(); });
  EXPECT_THROW(scope.registerFactory<Session>([] { return std::make_shared<Session>(); }), std::logic_error);

  // Factories that need each other fail instead of recursing forever.
  scope.registerFactory<Feed>([&scope] {
    // Feed asks for Theme, and Theme asks for Feed while Feed is still being made. That second
    // request throws, and the error passes out through both factories, so the empty pointer below
    // is not returned.
    scope.get<Theme>();
    return std::shared_ptr<Feed>();
  });
  scope.registerFactory<Theme>([&scope] {
    scope.get<Feed>();
    return std::make_shared<Theme>();
  });
  EXPECT_THROW(scope.get<Feed>(), std::logic_error);
  EXPECT_FALSE(scope.isCreated<Feed>());
  EXPECT_FALSE(scope.isCreated<Theme>());
}

TEST(StateScope, AFailedFactoryIsTriedAgainOnTheNextUse) {
  StateScope scope;
  int attempts = 0;
  scope.registerFactory<Session>([&]() -> std::shared_ptr<Session> {
    // The first call throws and the second succeeds, so two attempts show that the failure was not
    // remembered.
    if (++attempts == 1) throw std::runtime_error("offline");
    return std::make_shared<Session>();
  });
  EXPECT_THROW(scope.get<Session>(), std::runtime_error);
  EXPECT_NO_THROW(scope.get<Session>());
  EXPECT_EQ(attempts, 2);
}

class StateScopeLookup : public ShellTest {};

TEST_F(StateScopeLookup, FindsTheScopeFromNestedPagesDialogsAndTransientWindows) {
  scope.registerFactory<Session>([] { return std::make_shared<Session>(); });
  Session& session = scope.get<Session>();

  auto& route = nav().push(page("home"));
  auto* nested = dynamic_cast<Gtk::Box&>(route.page()).get_children().back();
  EXPECT_EQ(StateScope::of(*nested), &scope);
  EXPECT_EQ(&StateScope::read<Session>(*nested), &session);

  Gtk::Widget* dialogContent = nullptr;
  auto dialog = showDialog<int>(*nested, [&](DialogHandle<int>) {
    auto content = std::make_unique<Gtk::Label>("dialog");
    dialogContent = content.get();
    return content;
  });
  // The builder has already run when showDialog returns, with no pumping of the main loop.
  ASSERT_NE(dialogContent, nullptr);
  EXPECT_EQ(&StateScope::read<Session>(*dialogContent), &session);

  Gtk::Window popup;
  // The popup is not a child of the window, so the lookup has to follow the transient-for link.
  popup.set_transient_for(window);
  Gtk::Label inPopup("popup");
  popup.add(inPopup);
  EXPECT_EQ(StateScope::maybeRead<Session>(inPopup), &session);

  Gtk::Label loose("not in any window");
  EXPECT_EQ(StateScope::of(loose), nullptr);
  EXPECT_THROW(StateScope::read<Session>(loose), StateScope::NotFound);
}

TEST_F(StateScopeLookup, AGoneScopeIsNoLongerFound) {
  auto inner = std::make_unique<StateScope>();
  Gtk::Box host;
  Gtk::Label child("x");
  host.add(child);
  inner->attach(host);
  EXPECT_EQ(StateScope::of(child), inner.get());
  // The host widget outlives its scope here, so a lookup must give null and not a dangling
  // pointer.
  inner.reset();
  EXPECT_EQ(StateScope::of(child), nullptr);
}

}  // namespace
}  // namespace quorlen::ui
