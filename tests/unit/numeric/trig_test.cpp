// Trigonometry: the x87 results below 2^63 and true values above, where the
// argument is reduced with the bits of 2/pi.
#include "lib/numeric/numeric.h"

#include <gtest/gtest.h>

#include <float.h>
#include <math.h>
#include <string.h>

namespace {

// Bytewise, so that the sign of a zero result counts; == would take 0.0 for -0.0.
bool SameBits(long double a, long double b) {
  unsigned char x[10], y[10];
  memcpy(x, &a, 10);
  memcpy(y, &b, 10);
  return memcmp(x, y, 10) == 0;
}

TEST(Trigonometry, SmallArgumentsAndSpecialValues) {
  const long double inf = HUGE_VALL, nan = DefaultQuietNaN();
  EXPECT_TRUE(SameBits(SineCore(0), 0.0L));
  EXPECT_TRUE(SameBits(SineCore(-0.0L), -0.0L));
  EXPECT_EQ(CosineCore(0), 1);
  EXPECT_EQ(CosineCore(-0.0L), 1);
  EXPECT_TRUE(SameBits(TangentCore(0), 0.0L));
  EXPECT_TRUE(SameBits(TangentCore(-0.0L), -0.0L));
  EXPECT_TRUE(SameBits(ArcTangentCore(-0.0L), -0.0L));
  long double pi;
  // Loads pi from the x87 unit itself. Dividing it by 2 or 4 only changes the exponent, so the
  // bitwise comparisons below have exact expected values.
  __asm__("fldpi" : "=t"(pi));
  EXPECT_TRUE(SameBits(ArcTangentCore(1), pi / 4));
  EXPECT_TRUE(SameBits(ArcTangentCore(inf), pi / 2));
  EXPECT_TRUE(SameBits(ArcTangentCore(-inf), -pi / 2));
  // An infinite argument has no angle, so all three functions must answer NaN, just as they do for
  // NaN itself.
  for (long double v : {inf, -inf, nan}) {
    EXPECT_TRUE(isnan(SineCore(v)));
    EXPECT_TRUE(isnan(CosineCore(v)));
    EXPECT_TRUE(isnan(TangentCore(v)));
  }
  EXPECT_TRUE(isnan(ArcTangentCore(nan)));
  EXPECT_NEAR(static_cast<double>(SineCore(1)), 0.8414709848078965, 1e-16);
  EXPECT_NEAR(static_cast<double>(SineCore(0.5L)), 0.479425538604203, 1e-15);
  // The rounded pi / 2 lies slightly beside the true pole, so the tangent there is huge but
  // finite. The next check takes the magnitude, since either sign will do.
  EXPECT_TRUE(isfinite(TangentCore(pi / 2))) << "no error at pi/2: a large finite value";
  EXPECT_GT(fabsl(TangentCore(pi / 2)), 1e18L);
}

TEST(Trigonometry, HugeArgumentsGiveTrueValues) {
  // 1e22 is exact in the extended format; its sine and cosine are known.
  EXPECT_NEAR(static_cast<double>(SineCore(1e22L)), -0.8522008497671888017727, 1e-17);
  EXPECT_NEAR(static_cast<double>(CosineCore(1e22L)), 0.5232147853951389454975, 1e-17);
  // Sine is odd and cosine even: the negative argument turns the sign of the first and leaves the
  // second as it was.
  EXPECT_NEAR(static_cast<double>(SineCore(-1e22L)), 0.8522008497671888017727, 1e-17);
  EXPECT_NEAR(static_cast<double>(CosineCore(-1e22L)), 0.5232147853951389454975, 1e-17);
  // The expected value is a quotient of two rounded doubles, hence a wider tolerance than the
  // 1e-17 above, which near 0.85 is less than the gap between doubles and so asks for the same
  // double.
  EXPECT_NEAR(static_cast<double>(TangentCore(1e22L)), -0.8522008497671888017727 / 0.5232147853951389454975,
              1e-15);
  // The largest double.
  EXPECT_NEAR(static_cast<double>(SineCore(DBL_MAX)), 0.004961954789184062, 1e-17);
}

// These arguments have no reference values here; the functions are checked against each other
// instead. A wrong reduction can still satisfy s * s + c * c = 1, as each angle does, so the
// doubled argument is needed to catch it.
TEST(Trigonometry, HugeArgumentsKeepTheIdentities) {
  // The list starts at 2^63, where the argument reduction begins, and ends at LDBL_MAX / 2, so
  // that 2 * x below is still finite.
  static const long double xs[] = {0x1p63L, 0x1p64L, 3.0e19L, 0x1p100L, 1e300L, 0x1.fffffffffffffffep+1000L,
                                   1e4000L, LDBL_MAX / 2};
  for (long double x : xs) {
    long double s = SineCore(x), c = CosineCore(x);
    char name[64];
    snprintf(name, sizeof name, "%Lg", x);
    // Checked in long double, because the cast to double could round a value slightly above 1 down
    // to 1.
    EXPECT_TRUE(fabsl(s) <= 1 && fabsl(c) <= 1) << name;
    EXPECT_NEAR(static_cast<double>(s * s + c * c), 1.0, 1e-18) << name;
    // doubling is exact, so sin(2x) = 2 sin x cos x must hold for true values
    long double s2 = SineCore(2 * x), c2 = CosineCore(2 * x);
    EXPECT_NEAR(static_cast<double>(s2), static_cast<double>(2 * s * c), 1e-17) << name << " doubled";
    EXPECT_NEAR(static_cast<double>(c2), static_cast<double>(1 - 2 * s * s), 1e-17) << name << " doubled";
    // Bit for bit: for these arguments the tangent must be the quotient of the very sine and
    // cosine returned above, not merely close to it.
    EXPECT_TRUE(SameBits(TangentCore(x), s / c)) << name;
    EXPECT_TRUE(SameBits(SineCore(-x), -s)) << name;
  }
}

}  // namespace
