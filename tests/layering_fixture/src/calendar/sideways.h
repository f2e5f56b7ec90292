// Planted: the calendar reaching sideways into the vendor binding.
#include "binding/record.h"
#include "calendar/date.h"
