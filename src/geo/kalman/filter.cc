/*
 * Keeps a running estimate of six values by predicting them forward in time and correcting them
 * with each measurement. NewFilter turns noise deviations into variances per second; Observe
 * advances the stored belief by `dt`, then blends it with the measurement according to their
 * covariances. The work is done in local matrices and reaches the belief in one last assignment,
 * so an early error return leaves the earlier belief intact.
 */
#include "geo/kalman/filter.h"

#include <Eigen/Core>
#include <Eigen/LU>

#include "base/error/kinds.h"

namespace ovra::kalman {
namespace {

using Vector = Eigen::Matrix<double, 6, 1>;
using Matrix = Eigen::Matrix<double, 6, 6, Eigen::RowMajor>;

constexpr double kMaxConditionNumber = 1e16;

Belief ToBelief(const Vector& state, const Matrix& covariance) {
  Belief belief;
  Vector::Map(belief.state.data()) = state;
  Matrix::Map(belief.covariance.data()) = covariance;
  return belief;
}

double OneNorm(const Matrix& m) { return m.cwiseAbs().colwise().sum().maxCoeff(); }

// Variances in square degrees and in square metres lie up to fifteen orders of magnitude apart, so
// the rank test of a full-pivot decomposition would refuse ordinary fixes.
Result<Matrix> Inverse(const Matrix& m) {
  const Matrix inverse = m.partialPivLu().inverse();
  // A comparison with NaN is false, so an inverse with NaN or infinity in it gets a huge condition
  // number to make the check below refuse it. For a diagonal of 1e-18 and five ones, the product
  // is 1 * 1e18, also over the limit.
  const double condition = inverse.allFinite() ? OneNorm(m) * OneNorm(inverse) : HUGE_VAL;
  if (condition > kMaxConditionNumber) {
    return Errorf("matrix singular or near-singular with condition number %.4e", condition);
  }
  return inverse;
}

}  // namespace

Result<Filter> NewFilter(const ProcessNoise& noise) {
  const Vector deviations{noise.X, noise.Y, noise.Z, noise.VX, noise.VY, noise.VZ};
  if (noise.Step == 0 && deviations.maxCoeff() > 0) {
    return Errorf("invalid process noise arguments");
  }
  Filter filter;
  if (noise.Step > 0) {
    // Independent random changes add up in variance, so Observe can scale this rate by its `dt`: a
    // deviation of 2 over 4 seconds gives 4 / 4 = 1 per second.
    Vector::Map(filter.noise_per_second_.data()) = deviations.cwiseAbs2() / noise.Step;
  }
  return filter;
}

Status Filter::Observe(double dt, const Observed& o) {
  const Vector measured{o.X, o.Y, o.Z, o.VX, o.VY, o.VZ};
  const Vector accuracies{o.XA, o.YA, o.ZA, o.VXA, o.VYA, o.VZA};
  // A value that is no number would spread to every state through the gain, for good.
  if (!measured.allFinite() || !accuracies.allFinite()) {
    return NewLocalizedErrf("Posisjonen har en verdi som ikke er et tall",
                            "The position has a value that is not a number");
  }
  const Matrix measurement_noise = accuracies.cwiseAbs2().asDiagonal();
  if (!belief_) {
    belief_ = ToBelief(measured, measurement_noise);
    return {};
  }

  Matrix transition = Matrix::Identity();
  transition(0, 3) = transition(1, 4) = transition(2, 5) = dt;
  const Matrix process_noise = Vector::Map(noise_per_second_.data()).asDiagonal();
  const Vector predicted = transition * Vector::Map(belief_->state.data());
  const Matrix predicted_covariance =
      transition * Matrix::Map(belief_->covariance.data()) * transition.transpose() +
      dt * process_noise;

  ASSIGN_OR_RETURN(const Matrix inverse, Inverse(predicted_covariance + measurement_noise));
  // All six values are measured directly, so no matrix is needed to map states to measurements.
  // The gain nears the identity when the prediction is vague, and zero when it is sure.
  const Matrix gain = predicted_covariance * inverse;
  belief_ = ToBelief(predicted + gain * (measured - predicted),
                     (Matrix::Identity() - gain) * predicted_covariance);
  return {};
}

}  // namespace ovra::kalman
