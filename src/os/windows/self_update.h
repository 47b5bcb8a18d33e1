/*
 * Declares the factory for the Windows self-update operations.
 */
#pragma once
#include <memory>

#include "os/self_update.h"

namespace os::win {

std::unique_ptr<SelfUpdate> makeSelfUpdate();

}  // namespace os::win
