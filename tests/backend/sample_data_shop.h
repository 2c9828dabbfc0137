#pragma once

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// The reward shop per tenant, chosen by "x-api-key" for the product list (an
// unknown key: the open feed's shop), else by the caller's own tenant, and by
// the buyer's own tenant for an order. Products live in the backend's
// ShopProductStore, orders in its ShopOrderStore.
//   GET  /ecommerce/products      the tenant's products
//   POST /ecommerce/orders        {"items":[{"productId","quantity"}],"paymentMethod":"simulation"}:
//                                 201 {"order"} once the coins are taken; 400 {"error":"Saldo insuficiente."}
//   GET  /ecommerce/activate/:id  the page a digital voucher's activation link opens
// Acme Academy has one product of each kind: a digital partner voucher, a
// shipped item, a corporate benefit and a donation with its organisation,
// some above bruno's coins and one without a picture; Chef Club a few
// kitchen products, one of them the risotto video's; the open feed a small
// partner shop.
void installShopSampleData(TestBackend& backend);

}  // namespace quorlen::test
