// The receipt page by its two plain statements (the count and the page's rows over the whole
// filter clause), which the filtered page falls back to; for tests. Private to the ledger store.
// One owning thread (that of the connection).
#ifndef ZORVANE_DB_RECEIPT_PAGE_INTERNAL_H_
#define ZORVANE_DB_RECEIPT_PAGE_INTERNAL_H_

#include "db/receipt_page.h"

namespace zorvane::db::internal {

Result<ReceiptPage> receipt_page_by_statements(Connection& connection,
                                               const pricing::Catalog& catalog,
                                               const ReceiptQuery& query);

}  // namespace zorvane::db::internal

#endif  // ZORVANE_DB_RECEIPT_PAGE_INTERNAL_H_
