#pragma once

// The readers' failure codes under the module's names; the codes, texts and
// names themselves live with the formats (records/errors.h).

#include "records/errors.h"

namespace Train {
using records::Error;
using records::Failure;
using records::message;
using records::name;
}  // namespace Train
