/*
 * Declares the factory for the Linux reverse look-up resolver.
 */
#pragma once
#include <memory>

#include "os/resolver.h"

namespace os::lnx {

std::unique_ptr<Resolver> makeResolver();

}  // namespace os::lnx
