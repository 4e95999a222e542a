#pragma once

#include "kit/coordinator/transfers/file_transfers.h"

namespace zelvo {

/// Writes the file transfers' fields directly, as their own operations do, for tests that set up a state.
template<>
struct FieldTableAccess<FileTransfers>
{
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    static void set##Name(FileTransfers &transfers, const Type &value) { transfers.set##Name(value); }
#include "kit/coordinator/transfers/file_transfers_fields.h"
#undef ZELVO_FIELD
};

using FileTransfersTesting = FieldTableAccess<FileTransfers>;

} // namespace zelvo
