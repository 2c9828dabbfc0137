#pragma once

#include "tests/backend/test_backend.h"

namespace quorlen::test {

// The console's reminder rules and audit trail, per company, read with the
// demo bearer tokens ("demo-token-<id>"). A learner gets 403, no known token
// 401; a manager acts on their own company, an operator on the company named
// by "companyId" (else their own).
//   GET  /api/nudges/config          {"company_id", "enableWhatsAppReminders", "reminderIntervals",
//                                    "escalateToManagerOnOverdue"}
//   POST /api/nudges/config          stores those three keys, answers the stored rules
//   GET  /api/nudges/overdue         [{"user": {...}, "video": {...}, "daysOverdue"}]
//   POST /api/nudges/manual-nudge    {"userId", "videoId"}: 200 {"message"}, 404 for an unknown pair
//   GET  /api/audit-logs?page=&limit=&companyId=&action=&actorEmail=   newest first
//   GET  /api/audit-logs/export?format=csv&...   the same records as CSV
//   GET  /api/audit-logs/verify?companyId=        {"isValid", "totalLogs", "brokenAt"}
// Audit records carry "action", "actorEmail", "actorRole", "ipAddress",
// "timestamp", "company_id", "details", "targetResource", "hash" and
// "previousHash"; the trail is TenantSettingsStore's, one chain per company.
// Every rule change and manual reminder adds its record, as the console's
// SSO, SCIM and branding routes do. Acme Academy has overdue training and a
// trail of more than one page; Chef Club a short trail and nobody overdue.
void installSettingsSampleData(TestBackend& backend);

}  // namespace quorlen::test
