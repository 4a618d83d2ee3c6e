// Small arithmetic helpers of the class framework.
#pragma once

class kx_util {
public:
    // Greatest common divisor of two values that are 0 or more; gcd(0, n) = n, gcd(0, 0) = 0.
    static int gcd(int a, int b);
};
