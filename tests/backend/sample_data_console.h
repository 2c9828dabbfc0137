#pragma once

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// The management console's data of each company, read with the demo bearer
// tokens ("demo-token-<id>"). Every route judges its caller: no known token
// 401, a learner 403, a manager only inside their own company (a tenant key of
// another company is 403), and a platform operator ("admin") acts on the
// company of the tenant key it sends or, on a token-only call, of the tenant
// it last discovered (the last GET /auth/discover this backend answered).
//   GET    /auth/company/users                 the company's people ("_id", "role", ...)
//   GET    /api/b2b/company/departments        department names (Acme's hold a null, an
//   GET    /api/b2b/company/regions            empty text and a number among them)
//   GET    /analytics/training                 training entries of the company's learners
//   GET    /analytics/export                   the same as CSV: BOM, ";" separated, accents,
//                                              a learner-typed "=HYPERLINK(…)" name
//   GET    /moderation/reports                 open video reports ("_id", "videoId")
//   DELETE /moderation/reports/:id
//   GET    /auth/sso/config                    {"ssoConfig": {...}, "scimToken"}
//   POST   /auth/sso/config                    stores the five settings, answers them; SSO
//                                              discovery answers from them next
//   POST   /auth/sso/scim-token                {"scimToken"}: a new one each time
//   GET    /api/b2b/lrs                        the LRS connection (with its password)
//   PUT    /api/b2b/employees/:id              "role", "department", "region"; 404 outside
//   DELETE /api/b2b/employees/:id              the company
//   POST   /api/b2b/employees/bulk-update      {"csv"}: "email,fullName,role,department,region"
//                                              lines; {"createdCount", "updatedCount", "message"}
//   PUT    /api/b2b/company/branding           {"config"}: the whole tenant configuration with
//                                              the branding over it, as discovery sends it next
//   GET    /api/b2b/company/branding/upload-intent?contentType=  png, jpeg or svg+xml only
//   PUT    /logo-store/:key  GET /logo-store/:key   the presigned logo store
// SSO, SCIM and branding changes add their records to the company's audit
// trail (TenantSettingsStore), never the token itself.
// The shop's products and orders are sample_data_shop_admin's.
// Tenants: Acme Academy (training on) has employees, training entries,
// reports and SSO settings; Chef Club (shop on) has its people; "Forja Industrial" (DEMO_B2B_FORJA_KEY, a b2b
// tenant with training progress off) has a few employees.
void installConsoleSampleData(TestBackend& backend);

}  // namespace quorlen::test
