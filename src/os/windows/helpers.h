#pragma once
// The small helpers through which the Windows code talks to the system: text, the
// registry, running programs, the shell, a few queries and COM calls.
#include "os/windows/com_call.h"
#include "os/windows/elevation.h"
#include "os/windows/reg.h"
#include "os/windows/run_hidden.h"
#include "os/windows/shell_exec.h"
#include "os/windows/system_queries.h"
#include "os/windows/text.h"
