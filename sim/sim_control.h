#pragma once

// Control of the vendor simulator, by job: the values, records and replies it answers
// (builders.h), its scripted mode and call log (script.h), the simulated market's
// description and size (market_size.h), its latency model and the counts of what it served
// (latency.h), its statuses and variables (names.h), and the hooks of the tests
// (test_hooks.h).

#include "sim/builders.h"
#include "sim/latency.h"
#include "sim/market_size.h"
#include "sim/names.h"
#include "sim/script.h"
#include "sim/test_hooks.h"
