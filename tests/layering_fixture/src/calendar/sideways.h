// Planted: the calendar reaching sideways into the vendor layer.
#include "calendar/date.h"
#include "vendor/record.h"
