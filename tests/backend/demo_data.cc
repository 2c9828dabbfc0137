/*
 * Fills one test backend with the whole demo by running each subsystem's installer on it in turn.
 * The backend is the only state the installers are handed, so what one leaves there is what a
 * later one can find.
 */
#include "tests/backend/demo_data.h"

#include "tests/backend/sample_data.h"
#include "tests/backend/sample_data_ai_tutor.h"
#include "tests/backend/sample_data_catalogue.h"
#include "tests/backend/sample_data_certificates.h"
#include "tests/backend/sample_data_compliance.h"
#include "tests/backend/sample_data_console.h"
#include "tests/backend/sample_data_content_factory.h"
#include "tests/backend/sample_data_feed.h"
#include "tests/backend/sample_data_gamification.h"
#include "tests/backend/sample_data_library.h"
#include "tests/backend/sample_data_media.h"
#include "tests/backend/sample_data_notifications.h"
#include "tests/backend/sample_data_operators.h"
#include "tests/backend/sample_data_profile.h"
#include "tests/backend/sample_data_settings.h"
#include "tests/backend/sample_data_shop_admin.h"
#include "tests/backend/sample_data_spaced_repetition.h"
#include "tests/backend/sample_data_telemetry.h"
#include "tests/backend/sample_data_tracks.h"
#include "tests/backend/sample_data_ugc.h"
#include "tests/backend/sample_data_uploads.h"

namespace quorlen::test {

// Order matters beyond shared records: a route added later answers before an earlier one for the
// same request, so moving a call can change which handler replies.
void installDemoData(TestBackend& backend) {
  // Goes first because it puts the demo user store on the backend; until then DemoUserStore::of
  // answers null.
  installSampleData(backend);
  installCatalogueSampleData(backend);
  installOperatorsSampleData(backend);
  installLibrarySampleData(backend);
  installFeedSampleData(backend);
  installTelemetrySampleData(backend);
  installUploadSampleData(backend);
  installMediaSampleData(backend);
  installProfileSampleData(backend);
  installGamificationSampleData(backend);
  installTrackSampleData(backend);
  installCertificateSampleData(backend);
  installNotificationSampleData(backend);
  installSpacedRepetitionSampleData(backend);
  installContentFactorySampleData(backend);
  installConsoleSampleData(backend);
  // The learner's shop and, over the same products and orders, the console's
  // administration of it.
  installShopAdminSampleData(backend);
  // Like the other installers, it must run before the backend program adds its held routes, which
  // have to win over these.
  installAiTutorSampleData(backend);
  installComplianceSampleData(backend);
  installUgcSampleData(backend);
  installSettingsSampleData(backend);
}

}  // namespace quorlen::test
