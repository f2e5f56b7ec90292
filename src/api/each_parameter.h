#pragma once

// Walks the parameters of a row of api/exports.def: TESSAL_EACH_PARAMETER(f, (kind, name)...)
// is f(kind, name) for each, separated by commas; TESSAL_EACH_PARAMETER_ALONE puts nothing
// between them. Rows hold at most nine parameters.

#define TESSAL_EP_CAT_(a, b) a##b
#define TESSAL_EP_CAT(a, b) TESSAL_EP_CAT_(a, b)
#define TESSAL_EP_COUNT_(_1, _2, _3, _4, _5, _6, _7, _8, _9, count, ...) count
#define TESSAL_EP_COUNT(...) TESSAL_EP_COUNT_(__VA_ARGS__, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)

#define TESSAL_EP_1(f, s, p) f p
#define TESSAL_EP_2(f, s, p, ...) f p s() TESSAL_EP_1(f, s, __VA_ARGS__)
#define TESSAL_EP_3(f, s, p, ...) f p s() TESSAL_EP_2(f, s, __VA_ARGS__)
#define TESSAL_EP_4(f, s, p, ...) f p s() TESSAL_EP_3(f, s, __VA_ARGS__)
#define TESSAL_EP_5(f, s, p, ...) f p s() TESSAL_EP_4(f, s, __VA_ARGS__)
#define TESSAL_EP_6(f, s, p, ...) f p s() TESSAL_EP_5(f, s, __VA_ARGS__)
#define TESSAL_EP_7(f, s, p, ...) f p s() TESSAL_EP_6(f, s, __VA_ARGS__)
#define TESSAL_EP_8(f, s, p, ...) f p s() TESSAL_EP_7(f, s, __VA_ARGS__)
#define TESSAL_EP_9(f, s, p, ...) f p s() TESSAL_EP_8(f, s, __VA_ARGS__)

#define TESSAL_EP_COMMA() ,
#define TESSAL_EP_NOTHING()

#define TESSAL_EACH_PARAMETER(f, ...) \
    TESSAL_EP_CAT(TESSAL_EP_, TESSAL_EP_COUNT(__VA_ARGS__))(f, TESSAL_EP_COMMA, __VA_ARGS__)
#define TESSAL_EACH_PARAMETER_ALONE(f, ...) \
    TESSAL_EP_CAT(TESSAL_EP_, TESSAL_EP_COUNT(__VA_ARGS__))(f, TESSAL_EP_NOTHING, __VA_ARGS__)
