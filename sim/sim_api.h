#pragma once

// Marks what the simulator's control library exports. The simulated market for hosts
// compiles the control sources into the simulator itself (SIM_STATIC_CONTROL): there they
// stay internal, and only the vendor's entry points leave the library.

#if defined(SIM_STATIC_CONTROL)
#define SIM_API
#elif defined(_WIN32)
#if defined(SIM_BUILDING_CONTROL)
#define SIM_API __declspec(dllexport)
#else
#define SIM_API __declspec(dllimport)
#endif
#else
#define SIM_API __attribute__((visibility("default")))
#endif
