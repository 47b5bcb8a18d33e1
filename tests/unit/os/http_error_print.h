#pragma once
// GoogleTest shows an HttpError by its name rather than as bytes.
#include <ostream>

#include "os/http_client.h"

namespace os {

inline void PrintTo(HttpError e, std::ostream* out) { *out << httpErrorName(e); }

}  // namespace os
