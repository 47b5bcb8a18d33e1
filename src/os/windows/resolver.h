/*
 * Declares the factory that makes the Windows reverse-name resolver.
 */
#pragma once
#include <memory>

#include "os/resolver.h"

namespace os::win {

std::unique_ptr<Resolver> makeResolver();

}  // namespace os::win
