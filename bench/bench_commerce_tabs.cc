// The console's commerce tabs with long lists: 10 000 orders in the sales tab
// and 5 000 products in the catalogue, from the reply's bytes through the
// console state's read to the first painted frame, next to a bare parse of
// the same bytes in the same run. Also counts the rows that exist while the
// list scrolls to its end. Needs a display (xvfb-run) and the test backend.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glib.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <nlohmann/json.hpp>

#include "app/commerce/catalog_tab.h"
#include "app/commerce/sales_tab.h"
#include "app/console/management_provider.h"
#include "bench/console/console_bench_session.h"
#include "bench/media/bench_runs.h"
#include "platform/ui/state/state_scope.h"
#include "tests/backend/test_backend.h"

namespace {

using quorlen::bench::Clock;
using Json = nlohmann::ordered_json;

// Builds both JSON replies once, serves them from the test backend, and in each run times a bare
// parse and then the matching tab from its read to its first frame. The StateScope hands the tabs
// the same ManagementProvider that the timed read fills, so a tab shows what was just fetched.
// measureTab then scrolls the list to count its live rows and signals a missing or wrong list
// through a zero realisedMax, which makes main stop and exit with 1. The tables are printed only
// when no run failed.
constexpr int kOrders = 10000;
constexpr int kProducts = 5000;

// Every seventh order, starting with the first, is pending and the rest are paid. Totals run from
// 100.5 to 999.5 and repeat after 900 orders.
std::string ordersBytes() {
  Json list = Json::array();
  for (int i = 0; i < kOrders; ++i) {
    char id[32];
    // The product is unsigned and wraps at 32 bits; as the multiplier is odd, different i still
    // give different ids, scattered rather than ascending. For i = 1 the id is order-9e3779b1, 14
    // characters, which fits the buffer.
    std::snprintf(id, sizeof id, "order-%08x", i * 2654435761u);
    list.push_back(Json{{"_id", id},
                        {"items", Json::array({Json{{"name", "Faca do chef"}, {"quantity", 1}}})},
                        {"paymentMethod", "simulation"},
                        {"status", i % 7 ? "paid" : "pending"},
                        {"totalAmount", 100 + i % 900 + 0.5},
                        {"createdAt", "2026-12-04T18:20:00Z"},
                        {"userId", Json{{"fullName", "Nina Prado"}, {"email", "nina@chefclub.demo"}}}});
  }
  return list.dump();
}

// Each product has one of 40 rotating tags plus a shared one, so the catalogue holds 41 distinct
// tags. Prices run from 10 to 509.
std::string productsBytes() {
  Json list = Json::array();
  for (int i = 0; i < kProducts; ++i) {
    list.push_back(Json{{"_id", "prod-" + std::to_string(i)},
                        {"name", "Produto " + std::to_string(i)},
                        {"description", "Demo"},
                        {"price", 10 + i % 500},
                        {"imageUrl", nullptr},
                        {"tags", Json::array({"tag-" + std::to_string(i % 40), "cozinha"})},
                        {"currency", "BRL"}});
  }
  return list.dump();
}

// The row counts stay 0 unless the list appeared with the expected number of rows; toFrame is in
// milliseconds.
struct Measured {
  double toFrame = 0;
  std::size_t realisedAtStart = 0;
  std::size_t realisedMax = 0;
};

// From the read's start to the tab's first painted frame; then scrolls the
// list to its end, counting the rows that exist on the way.
template <typename Tab>
Measured measureTab(quorlen::ui::StateScope& scope, const std::function<quorlen::async::Task<void>()>& read,
                    std::size_t rows) {
  // Each call has its own window, destroyed on return together with the tab it owns, so no
  // measurement reuses widgets of an earlier one.
  Gtk::Window window;
  window.set_default_size(800, 800);
  Measured result;
  const auto start = Clock::now();
  // Inside the timing, and run to its end before the tab is built, so the reply's transfer and
  // decoding count towards toFrame.
  auto reading = read();
  quorlen::bench::pumpUntil([&] { return reading.done(); });
  auto tab = std::make_unique<Tab>();
  // The reference stays usable after release() below, because the managed tab lives as long as the
  // window.
  Tab& shown = *tab;
  scope.attach(shown);
  window.add(*Gtk::manage(tab.release()));
  bool painted = false;
  window.show_all();
  // A window has a frame clock only once it is realised, so this must follow show_all.
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
  const gulong id = g_signal_connect(
      clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer p) { *static_cast<bool*>(p) = true; }), &painted);
  // A painted frame alone is not enough, as it could show the tab before its list has rows; the
  // list and its first row must exist too.
  quorlen::bench::pumpUntil([&] { return painted && shown.list() && shown.list()->rowAt(0); });
  result.toFrame = quorlen::bench::ms(Clock::now() - start);
  // The handler writes to a local variable, so it must be gone before this function returns.
  g_signal_handler_disconnect(clock, id);
  quorlen::ui::VirtualList* list = shown.list();
  // Returning here leaves realisedMax at 0, which main reports as a failure.
  if (!list || list->rowCount() != rows) return result;
  result.realisedAtStart = list->realisedRowCount();
  result.realisedMax = result.realisedAtStart;
  // The step is 500 for 10 000 rows and 250 for 5 000, giving 20 stops. rows must be at least 20,
  // or the step would be 0 and the loop would not end.
  for (std::size_t index = 0; index < rows; index += rows / 20) {
    list->scrollToRow(index);
    quorlen::bench::pumpUntil([&] { return list->rowAt(index) != nullptr; });
    result.realisedMax = std::max(result.realisedMax, list->realisedRowCount());
  }
  // The last stop of the loop is row 9 500 of 10 000 (4 750 of 5 000), so the end of the list
  // needs a jump of its own.
  list->scrollToRow(rows - 1);
  quorlen::bench::pumpUntil([&] { return list->rowAt(rows - 1) != nullptr; });
  result.realisedMax = std::max(result.realisedMax, list->realisedRowCount());
  return result;
}

// The clock stops while the tree is still alive, so freeing it is not counted.
double bareParse(const std::string& bytes) {
  const auto start = Clock::now();
  nlohmann::json parsed = nlohmann::json::parse(bytes);
  const double took = quorlen::bench::ms(Clock::now() - start);
  if (!parsed.is_array()) std::abort();
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quorlen;
  // atoi gives 0 for text that is not a number, which max raises to one run.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  gtk_init(&argc, &argv);
  // No Gtk::Main object is created here, so gtkmm's type wrappers have to be set up by hand before
  // the first gtkmm widget.
  Gtk::Main::init_gtkmm_internals();
  // Keeps animated transitions out of the timed frames.
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
  int status = 0;
  {
    // Both strings are declared before the session, whose set-up callback refers to them.
    const std::string orders = ordersBytes();
    const std::string products = productsBytes();
    bench::ConsoleBenchSession session([&](test::TestBackend& backend) {
      backend.on("GET", "/ecommerce/admin/orders", test::Reply::bytes(200, orders, "application/json"));
      backend.on("GET", "/ecommerce/admin/stats",
                 test::Reply::json(200, Json{{"totalRevenue", 5005000.0}, {"orderCount", kOrders}}));
      backend.on("GET", "/ecommerce/products", test::Reply::bytes(200, products, "application/json"));
    });
    const std::shared_ptr<app::ManagementProvider>& provider = session.provider();
    if (!session.signIn("otavio@chefclub.demo")) return 1;
    ui::StateScope scope;
    scope.registerFactory<app::ManagementProvider>([provider] { return provider; });

    std::vector<double> parseOrders, sales, parseProducts, catalog;
    std::size_t salesStart = 0, salesMax = 0, catalogStart = 0, catalogMax = 0;
    auto readSales = [&] { return provider->fetchSalesData(); };
    auto readCatalog = [&] { return provider->fetchCatalog(); };
    measureTab<app::SalesTab>(scope, readSales, kOrders);  // warm-up: theme, fonts, icons
    for (int run = 0; run < runs && status == 0; ++run) {
      parseOrders.push_back(bareParse(orders));
      Measured s = measureTab<app::SalesTab>(scope, readSales, kOrders);
      parseProducts.push_back(bareParse(products));
      Measured c = measureTab<app::CatalogTab>(scope, readCatalog, kProducts);
      if (s.realisedMax == 0 || c.realisedMax == 0) {
        std::fprintf(stderr, "a list did not show its rows\n");
        status = 1;
      }
      sales.push_back(s.toFrame);
      catalog.push_back(c.toFrame);
      // The starting counts are those of the last run, while the maxima are kept over all runs.
      salesStart = s.realisedAtStart;
      salesMax = std::max(salesMax, s.realisedMax);
      catalogStart = c.realisedAtStart;
      catalogMax = std::max(catalogMax, c.realisedMax);
    }
    if (status == 0) {
      std::printf("Commerce tabs, reply bytes to first painted frame, milliseconds, %d runs:\n", runs);
      bench::printRow("bare parse of 10 000 orders", parseOrders, parseOrders);
      // Each tab is set against the parse of its own reply, so the two lists' ratios do not depend
      // on each other's size.
      bench::printRow("sales tab, 10 000 orders", sales, parseOrders);
      bench::printRow("bare parse of 5 000 products", parseProducts, parseProducts);
      bench::printRow("catalogue tab, 5 000 products", catalog, parseProducts);
      std::printf(
          "Rows realised: sales %zu at first frame, at most %zu while scrolling to the end; "
          "catalogue %zu, at most %zu\n",
          salesStart, salesMax, catalogStart, catalogMax);
    }
  }
  return status;
}
