#pragma once

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// The reward shop's catalogue per tenant, chosen by "x-api-key" (none or an
// unknown key: the open feed's shop).
//   GET /ecommerce/products   the tenant's products
// Acme Academy has one product of each kind: a digital partner voucher, a
// shipped item, a corporate benefit and a donation with its organisation, one
// above bruno's coins and one without a picture; Chef Club a few kitchen
// products; the open feed a small partner shop.
void installShopSampleData(TestBackend& backend);

}  // namespace quorlen::test
