// Numeric helpers of the assessment: the day window, the least-squares line,
// binomial coefficients and the Bezier resampling of a curve.
#ifndef DRAVABP_ASSESSMENT_ASSESSMENTMATH_H
#define DRAVABP_ASSESSMENT_ASSESSMENTMATH_H

#include <cstdint>

namespace drav {
namespace assessment {

// 1 when minute of day m lies in the day window [s, e); a window end of 1440
// or more runs past midnight, so m + 1440 < e counts too.
int IsDayTime(int m, int s, int e);

// Least-squares line of y on x over n pairs (n taken as 16-bit signed):
// products exact in 32-bit integers, sums and formulas in single precision.
void LinearFit(const int16_t* x, const int16_t* y, int16_t n, float* slope, float* intercept,
               float* rSquared);

// C(n, k) as the product of (n - i) / (k - i) for i < k; 1 for k <= 0.
double Binomial(int n, int k);

// Samples the Bezier curve of degree n - 1 with control points (xs, ys) at m
// evenly spaced parameters from 0 to 1. Does nothing when m < n, n < 2 or an
// array is missing.
void BezierResample(const double* xs, const double* ys, int n, double* outX, double* outY, int m);

}  // namespace assessment
}  // namespace drav

#endif
