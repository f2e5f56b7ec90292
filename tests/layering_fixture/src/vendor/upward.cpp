// Planted: the vendor layer reaching up to the exports.
#include "api/call_frame.h"
