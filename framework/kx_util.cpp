/*
 * Computes a greatest common divisor by repeated remainders.
 */
#include "framework/kx_util.h"

#include "base/kx_require.h"

int kx_util::gcd(int a, int b)
{
    KX_REQUIRE(a >= 0 && b >= 0, "kx_util_math");
    // 12 and 18 become 12 and 6, then 0 and 6, which returns 6.
    while (a > 0 && b > 0) {
        if (b < a)
            a %= b;
        else
            b %= a;
    }
    return a > 0 ? a : b;
}
