#pragma once

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// The shop's administration, over the order and product stores the learner's
// shop uses (ShopOrderStore, ShopProductStore); installs the learner's shop
// (installShopSampleData) too, whose GET /ecommerce/products the console reads:
//   POST /ecommerce/products                   201 with the new record; 400 without a "name";
//                                              learners then list and buy it
//   GET  /ecommerce/admin/orders               the company's orders but those awaiting approval
//   GET  /ecommerce/admin/stats                {"totalRevenue", "orderCount"} of the paid orders
//   GET  /ecommerce/admin/pending-approvals    orders awaiting a manager ("pending_approval")
//   POST /ecommerce/admin/orders/:id/moderate  {"status", "rejectionReason"}: approval delivers,
//                                              rejection stores the reason and gives the coins
//                                              back; a decided order is 409 with an "error"
// Writes and the admin reads judge the caller: no token 401, a learner 403, a
// manager only inside their company (another tenant's key is 403), a platform
// operator on the tenant of its key or, without one, the tenant it last
// discovered.
// Demo data: Chef Club has tagged products, paid and pending orders; Acme
// Academy holds two corporate requests of bruno@acme.demo.
void installShopAdminSampleData(TestBackend& backend);

}  // namespace quorlen::test
