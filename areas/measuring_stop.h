#pragma once

namespace kembrix {

// Asked at every line and every block of a listing whether measuring is to
// stop, so that a break never waits for the end of a huge area or a huge
// line. check() throws to stop, and returns when the work goes on.
class MeasuringStop {
 public:
  virtual ~MeasuringStop() = default;
  virtual void check() = 0;
};

}  // namespace kembrix
