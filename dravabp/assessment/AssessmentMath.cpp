// Numeric helpers of the assessment. Every value is computed in a fixed order
// with plain IEEE arithmetic (no library power function), so 32-bit and
// 64-bit builds give the same bits.
#include "dravabp/assessment/AssessmentMath.h"

#include <vector>

namespace drav {
namespace assessment {

// Small numeric routines without state of their own, working on values and arrays that the caller
// owns. The line fit gathers five sums in one pass and derives each requested output from them, so
// a null output pointer just skips that value. The Bezier resampler computes its binomial weights
// once per call, then rebuilds two power tables for each output point and sums over the control
// points.
int IsDayTime(int m, int s, int e) {
    if (s <= m && m < e) return 1;
    // With s = 360 and e = 1500, minute 30 becomes 1470 and is inside, while minute 60 becomes
    // 1500 and is outside.
    if (e >= 1440 && m + 1440 < e) return 1;
    return 0;
}

void LinearFit(const int16_t* x, const int16_t* y, int16_t n, float* slope, float* intercept,
               float* rSquared) {
    float sx = 0.0f, sy = 0.0f, sxy = 0.0f, sxx = 0.0f, syy = 0.0f;
    for (int i = 0; i < n; ++i) {
        const int32_t xi = x[i];
        const int32_t yi = y[i];
        sx += static_cast<float>(xi);
        sy += static_cast<float>(yi);
        sxy += static_cast<float>(xi * yi);
        sxx += static_cast<float>(xi * xi);
        syy += static_cast<float>(yi * yi);
    }
    const float count = static_cast<float>(n);
    // Slope and intercept share this divisor. For (0,1) and (1,3) it is 1 - 2 = -1, so the slope
    // is (4 - 6) / -1 = 2 and the intercept (3 - 4) / -1 = 1.
    const float denominator = sx * sx - count * sxx;
    if (slope) *slope = (sx * sy - count * sxy) / denominator;
    if (intercept) *intercept = (sx * sxy - sy * sxx) / denominator;
    if (rSquared) {
        const float r = count * sxy - sx * sy;
        *rSquared = r * r / (count * sxx - sx * sx) / (count * syy - sy * sy);
    }
}

double Binomial(int n, int k) {
    double result = 1.0;
    // Partial products need not be whole, hence the double: C(5, 2) goes through 2.5 to 10.
    for (int i = 0; i < k; ++i)
        result *= static_cast<double>(n - i) / static_cast<double>(k - i);
    return result;
}

// Powers p[0..degree] of a base by repeated multiplication, p[0] = 1.
static void Powers(double base, int degree, std::vector<double>& p) {
    p[0] = 1.0;
    for (int i = 1; i <= degree; ++i) p[i] = p[i - 1] * base;
}

void BezierResample(const double* xs, const double* ys, int n, double* outX, double* outY, int m) {
    // m >= n >= 2 also keeps m - 1 above zero in the division for t.
    if (m < n || n < 2 || !xs || !ys || !outX || !outY) return;
    const int degree = n - 1;
    std::vector<double> weight(n), tp(n), up(n);
    for (int i = 0; i < n; ++i) weight[i] = Binomial(degree, i);
    for (int j = 0; j < m; ++j) {
        const double t = static_cast<double>(j) / static_cast<double>(m - 1);
        Powers(t, degree, tp);
        Powers(1.0 - t, degree, up);
        double sumX = 0.0, sumY = 0.0;
        for (int i = 0; i < n; ++i) {
            // For n = 3 and t = 0.5 the three factors are 0.25, 0.5 and 0.25, which add up to 1.
            const double basis = weight[i] * tp[i] * up[degree - i];
            sumX += basis * xs[i];
            sumY += basis * ys[i];
        }
        outX[j] = sumX;
        outY[j] = sumY;
    }
}

}  // namespace assessment
}  // namespace drav
