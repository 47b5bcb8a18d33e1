#pragma once
// Actions about the program itself.
#include "api/actions.h"

namespace api {

void addAppActions(ActionTable& table);

}  // namespace api
