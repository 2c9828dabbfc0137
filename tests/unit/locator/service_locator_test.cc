/*
 * Checks how the locator creates, shares and releases objects: a registered instance comes back as
 * it is, a lazy singleton is built on the first get and kept, and a factory builds on each get.
 * Tracked objects write their names into a shared vector as they are destroyed, so the release
 * order can be compared. The second test takes one locator through failures, and its later steps
 * rely on the registrations left by the earlier ones.
 */
#include "app/core/locator/service_locator.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorlen::app {
namespace {

// Records its own destruction, so release order can be checked.
struct Tracked {
  Tracked(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
  ~Tracked() { log.push_back(name); }
  std::string name;
  std::vector<std::string>& log;
};
struct Config : Tracked {
  using Tracked::Tracked;
};
struct Client : Tracked {
  using Tracked::Tracked;
};
struct Repository : Tracked {
  Repository(std::vector<std::string>& log, Client& client) : Tracked("repository", log), client(client) {}
  // Not owned: the reference stays valid only while the client outlives the repository, which is
  // why the release order matters.
  Client& client;
};
struct ScreenState {};

TEST(ServiceLocator, InstancesSingletonsAndFactories) {
  // Declared outside the inner block because the locator's destruction at the end of that block
  // still appends to it.
  std::vector<std::string> released;
  int clientsMade = 0;
  int statesMade = 0;
  {
    ServiceLocator locator;
    auto config = std::make_shared<Config>("config", released);
    locator.registerInstance<Config>(config);
    locator.registerLazySingleton<Client>([&] {
      ++clientsMade;
      return std::make_shared<Client>("client", released);
    });
    locator.registerLazySingleton<Repository>(
        [&] { return std::make_shared<Repository>(released, *locator.get<Client>()); });
    locator.registerFactory<ScreenState>([&] {
      ++statesMade;
      return std::make_shared<ScreenState>();
    });

    EXPECT_EQ(locator.get<Config>(), config);
    EXPECT_EQ(clientsMade, 0);
    // Only the config counts: an instance handed in exists already, while the other three are so
    // far just registrations.
    EXPECT_EQ(locator.createdCount(), 1u);
    EXPECT_EQ(locator.registeredCount(), 4u);

    // A singleton made while another is being made is kept too.
    auto repository = locator.get<Repository>();
    EXPECT_EQ(&repository->client, locator.get<Client>().get());
    EXPECT_EQ(locator.get<Repository>(), repository);
    EXPECT_EQ(clientsMade, 1);
    EXPECT_TRUE(locator.isCreated<Client>());

    auto first = locator.get<ScreenState>();
    auto second = locator.get<ScreenState>();
    EXPECT_NE(first, second);
    EXPECT_EQ(statesMade, 2);
    EXPECT_FALSE(locator.isCreated<ScreenState>());
    EXPECT_TRUE(locator.isRegistered<ScreenState>());
    // Config, client and repository; the two screen states the factory made are not kept and not
    // counted.
    EXPECT_EQ(locator.createdCount(), 3u);
    // Gives up the test's own references, so that the locator holds the last ones and its teardown
    // decides the order.
    config.reset();
    repository.reset();
  }
  // Newest first: the repository goes before the client it refers to.
  EXPECT_EQ(released, (std::vector<std::string>{"repository", "client", "config"}));
}

TEST(ServiceLocator, LookUpErrorsAndMisuse) {
  ServiceLocator locator;
  EXPECT_FALSE(locator.isRegistered<Client>());
  try {
    locator.get<Client>();
    ADD_FAILURE() << "an unregistered type was found";
  } catch (const ServiceLocator::NotRegistered& e) {
    EXPECT_NE(std::string(e.what()).find("quorlen::app::(anonymous namespace)::Client"), std::string::npos) << e.what();
  }

  std::vector<std::string> released;
  bool failNext = true;
  locator.registerLazySingleton<Client>([&]() -> std::shared_ptr<Client> {
    // The exchange returns the old value and stores false: the first call throws, the second
    // builds. A failed creation must therefore leave the type registered and open to another try.
    if (std::exchange(failNext, false)) throw std::runtime_error("backend address missing");
    return std::make_shared<Client>("client", released);
  });
  EXPECT_THROW(locator.get<Client>(), std::runtime_error);
  EXPECT_FALSE(locator.isCreated<Client>());
  EXPECT_NE(locator.get<Client>(), nullptr);

  EXPECT_THROW(locator.registerFactory<Client>([&] { return std::make_shared<Client>("again", released); }),
               std::logic_error);
  locator.registerLazySingleton<Config>([&]() -> std::shared_ptr<Config> {
    // Asks for the type that is just being made; this has to end in a logic_error and not in
    // endless recursion.
    locator.get<Config>();
    return nullptr;
  });
  EXPECT_THROW(locator.get<Config>(), std::logic_error);
  locator.registerFactory<ScreenState>([] { return std::shared_ptr<ScreenState>(); });
  EXPECT_THROW(locator.get<ScreenState>(), std::logic_error);

  locator.reset();
  // The refused second registration and the failed creations left nothing to destroy, so the only
  // entry is the client from the successful retry.
  EXPECT_EQ(released, std::vector<std::string>{"client"});
  EXPECT_FALSE(locator.isRegistered<Client>());
}

}  // namespace
}  // namespace quorlen::app
