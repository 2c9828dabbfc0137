#include "app/commerce/my_vouchers_view.h"

namespace quorlen::app {

MyVouchersView::MyVouchersView() : PlaceholderScreen("MyVouchersView") {}

}  // namespace quorlen::app
