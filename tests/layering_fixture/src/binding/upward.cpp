// Planted: the vendor binding reaching up to the exports.
#include "api/call_frame.h"
