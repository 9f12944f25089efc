// Placeholder: the table's rows are filled in with their handlers.
#include "tokens/token_table.h"

#include "entry/run_context.h"

namespace mrxt {

const TokenRow kTokenTable[kTokenRows] = {};

const TokenRow* findTokenRow(TokenCode) { return nullptr; }

}  // namespace mrxt
